#pragma once
#include <string>
#include <vector>

namespace tarn {

// The folder transport's journal on disk, in the gateway's State Folder, so
// that a request file is neither lost nor run twice when the gateway is
// killed, and an answer the Response Folder cannot take is not held in
// memory only. Each stage is a subfolder holding files under the request's
// own name; a file moves between them by rename:
//
//   Taking/NAME     a copy of the request being made, when the Process Folder
//                   lies on another file system (the original still exists,
//                   or was deleted and the request never dispatched)
//   InHand/NAME     the request, deleted from the Process Folder, dispatched
//                   or about to be; it stays until its answer is safe
//   Kept/NAME       the laid-out answer the Response Folder could not take yet
//   Answering/NAME  the answer's hidden file in the Response Folder is complete
//                   and is being renamed into place (from InHand or Kept)
//
// The folder and its subfolders are made readable by the gateway's user only:
// they hold requests and answers.
class FolderState {
public:
    enum class Stage { Taking, InHand, Kept, Answering };

    explicit FolderState(std::string folder);
    // The state folder of the process folder `processFolder` under the
    // gateway's state root: the process folder's own name and a hash of its
    // whole path, so that each process folder keeps its own journal.
    static std::string FolderFor(const std::string& stateRoot, const std::string& processFolder);

    const std::string& Folder() const { return folder_; }
    // Makes the folder and its stages when missing; false (errno says why)
    // when they cannot be made or written.
    bool Ready();
    std::string StageFolder(Stage stage) const;
    std::string PathOf(Stage stage, const std::string& name) const;
    // Names held in a stage, in name order.
    std::vector<std::string> Names(Stage stage) const;
    bool Holds(Stage stage, const std::string& name) const;

    // Takes the request file `requestFile` (named `name`) into hand: renamed
    // into InHand, or, across file systems, copied into Taking, deleted and
    // then moved to InHand. False (errno says why) when it was not taken:
    // the request file is then where it was and nothing of it is held.
    bool Take(const std::string& requestFile, const std::string& name);
    // Moves `name` from one stage to another; false when it was not there.
    bool Move(Stage from, Stage to, const std::string& name);
    // Forgets `name` in every stage but Kept (its answer is safe).
    void Release(const std::string& name);
    // Removes `name` from one stage.
    void Remove(Stage stage, const std::string& name);
    // Removes the folder and its stages when they hold nothing.
    void RemoveIfEmpty();

private:
    std::string folder_;
};

}  // namespace tarn
