#pragma once
#include <sys/types.h>

#include <string>

namespace tarn {

// Whole-file operations on names. Each returns 0 on success, else the errno.
class FileSystemOps {
public:
    // Creates the folder and every missing folder above it.
    static int MakeFolders(const std::string& folder, mode_t mode = 0777);
    // Moves (or renames) a file; fails with EEXIST when the target exists.
    // Across file systems the file is copied and the original removed.
    static int MoveNoReplace(const std::string& from, const std::string& to);
    // Copies a file through a temporary file beside the target, so the target
    // is never left half-written; an existing target is replaced.
    static int CopyReplacing(const std::string& from, const std::string& to);
    // Moves the file into the user's trash ($XDG_DATA_HOME/Trash, else
    // ~/.local/share/Trash) with the .trashinfo record that restores it.
    static int MoveToTrash(const std::string& path);
};

}  // namespace tarn
