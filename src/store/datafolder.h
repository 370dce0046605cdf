#pragma once

#include <QString>

// Where an installation keeps what it writes: the database in TBData/, its dorrik.ini, the tips
// file and the error log. One rule decides it for both programs: a program folder this user may
// write (a portable copy such as build/bin) holds its own data, beside the programs; a program
// folder the user may not write (an installed package under /opt/dorrik) leaves the data to the
// user's own folder, ~/.local/share/dorrik on Linux, which starts with a copy of the program
// folder's dorrik.ini. The data is private to its user: TBData and the user's folder are open to
// the owner only, and so is every file the programs write there.
namespace DataFolder {

// The data folder of the installation in `programFolder`, ending in "/".
[[nodiscard]] QString forProgramFolder(const QString &programFolder);

// The user's own data folder, ending in "/".
[[nodiscard]] QString userFolder();

// Makes `dataFolder` ready before anything reads it: the user's folder is created, private, with
// a copy of the program folder's dorrik.ini when it has none yet (at the first start); a program
// folder's own dorrik.ini is made private. False, with the reason in `problem`, when that fails.
[[nodiscard]] bool prepare(const QString &dataFolder, const QString &programFolder,
                           QString *problem);

// The file the package installs beside the programs. A program folder this user may not write
// belongs to the package manager only when it holds this file; otherwise it is a copy the user
// cannot change (another user's, or on a read-only medium).
inline constexpr char packageMarker[] = "dorrik.package";

[[nodiscard]] bool installedByPackage(const QString &programFolder);

// What "在线升级" tells the seller where the package manager, not the updater, owns the programs.
[[nodiscard]] QString packageUpdateNotice();

// What "在线升级" tells the seller where it cannot write the program folder of a copy.
[[nodiscard]] QString folderNotWritableNotice(const QString &programFolder);

// Why "在线升级" leaves the programs in `programFolder`, a folder this user may not write, alone:
// one of the two notices above.
[[nodiscard]] QString updateRefusal(const QString &programFolder);

} // namespace DataFolder
