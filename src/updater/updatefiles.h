#pragma once

#include <QtGlobal>

// The names the updater works with: the files in the program folder, differing per platform, and
// the paths on the update server, which are the same for every platform.
namespace UpdateFiles {

#ifdef Q_OS_WIN
inline constexpr char mainExecutable[] = "dorrik.exe";
#else
inline constexpr char mainExecutable[] = "dorrik";
#endif
// The download is written here and checked before it takes the main executable's name.
inline constexpr char temporaryDownload[] = "dorrik.tmp~";
// The old main executable, kept here only while a new one that could not replace it directly (a
// running program on Windows) is moved in.
inline constexpr char previousExecutable[] = "dorrik.old~";
inline constexpr char settingsFile[] = "dorrik.ini";
// The couriers' waybill patterns the main program reads; the updater replaces them with a new
// version, so it names the file itself rather than linking the program's rules.
inline constexpr char courierRules[] = "couriers.json";
inline constexpr char rulesTemporaryDownload[] = "couriers.json.tmp~";

inline constexpr char versionPagePath[] = "/dorrik/versioninfo.asp";
inline constexpr char downloadPath[] = "/dorrik/dorrik.exe";
// The detached Ed25519 signature of the download, 64 raw bytes.
inline constexpr char signaturePath[] = "/dorrik/dorrik.exe.sig";
// Fetched after a new main executable is in place; checked with the same key.
inline constexpr char rulesDownloadPath[] = "/dorrik/couriers.json";
inline constexpr char rulesSignaturePath[] = "/dorrik/couriers.json.sig";

// The main program keeps its version in its executable after this marker, as four dot-separated
// numbers, so that the updater can read it on every platform.
inline constexpr char versionMarker[] = "DORRIK-FILE-VERSION:";

} // namespace UpdateFiles
