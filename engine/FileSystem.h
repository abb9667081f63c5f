#pragma once
// File-system services for the rest of the system: path tests, the standard folders, folder creation,
// extensions, recursive searches and the private temporary folder. Paths are byte strings handed to the
// file system as they are. None of these report errors except getTempFolder; they answer false, leave an
// out value alone or add nothing.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace quorel {

// `which` of getStandardFolder.
inline constexpr int32_t standardFolderApplicationSupport = 0;
inline constexpr int32_t standardFolderLibrary = 1;
// `domain` of getStandardFolder; any other value selects the user's domain.
inline constexpr int32_t folderDomainUser = 0;
inline constexpr int32_t folderDomainLocal = 1;
inline constexpr int32_t folderDomainSystem = 2;
inline constexpr int32_t folderDomainNetwork = 3;

// A file or folder exists at the path (symbolic links followed).
bool pathExists(const std::string& path);

// Writes text to a new file beside path and renames it over path once it is complete, so that
// readers see the old file or the new one and a failed write destroys nothing. An existing
// file's permissions are kept. False with the system's reason when anything fails.
bool writeFileReplacing(const std::string& path, std::string_view text, std::string& reason);
// The same, but a file that holds the text already stays as it is (no write, no sync): for the
// caches every start-up writes again.
bool writeFileIfChanged(const std::string& path, std::string_view text, std::string& reason);

// Gives folder/name the folder's permissions, group and (where allowed) owner. Silent on failure; a
// symbolic link at folder/name is left alone.
void copyOwnerAndPermissions(const std::string& folder, const std::string& name);

// The data folder of a domain, not created: user $XDG_DATA_HOME (default ~/.local/share), local
// /usr/local/share, system /usr/share; the network domain has none. False, out untouched, for another
// `which`, a domain without the folder or a path of 1024 bytes or more.
bool getStandardFolder(int32_t which, int32_t domain, std::string& out);

// Creates the folder named by a "file://" URL (percent escapes decoded) or by a plain path. With
// intermediates the missing folders above it are made too and an existing folder counts as created;
// without, only a new folder does. Other URL schemes give false.
bool createFolder(const std::string& folder, bool intermediates);

// The lower-cased extension of the last path component ("Song.MID" gives "mid"), empty when it has
// none; out is left alone when the path is not UTF-8.
void getLowercaseExtension(const std::string& path, std::string& out);

// Adds to out folder + "/" + relative path of every file and folder below the folder, at any depth,
// whose name (wholeName) or extension equals the pattern exactly; a pattern "*.ext" of more than two
// characters means the extension "ext". Symbolic links to folders are not entered. Paths of more than
// 2047 bytes are skipped.
void findFilesInDirectory(const std::string& folder, const std::string& pattern, std::set<std::string>& out,
                          bool wholeName);
// The same files, each handed to visit while the folder that holds it is open: the folder's
// descriptor and the file's name reach it without walking the whole path again (fstatat). The
// path's text lasts only during the call.
void visitFilesInDirectory(const std::string& folder, const std::string& pattern, bool wholeName,
                           const std::function<void(std::string_view path, int folderDescriptor, const char* name)>& visit);

// The process's temporary folder: "Temp" in the user's data folder (<user data>/Quorel/Dorvel/Temp),
// created when missing, readable by the user alone (mode 0700, owned by the user, never a symbolic
// link). EMPTY, with an error line, when no such folder can be had: check before appending "/" + name,
// or the file would land in the root folder.
std::string getTempFolder();

// Tests only: forgets the temporary folder found so far, so the next call looks again.
void forgetTempFolderForTesting();

}  // namespace quorel
