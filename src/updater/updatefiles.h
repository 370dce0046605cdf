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

inline constexpr char versionPagePath[] = "/dorrik/versioninfo.asp";
inline constexpr char downloadPath[] = "/dorrik/dorrik.exe";
// The detached Ed25519 signature of the download, 64 raw bytes.
inline constexpr char signaturePath[] = "/dorrik/dorrik.exe.sig";

// The main program keeps its version in its executable after this marker, as four dot-separated
// numbers, so that the updater can read it on every platform.
inline constexpr char versionMarker[] = "DORRIK-FILE-VERSION:";

} // namespace UpdateFiles
