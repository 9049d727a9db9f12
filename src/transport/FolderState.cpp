#include "transport/FolderState.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tarn {

namespace {

constexpr FolderState::Stage kStages[] = {FolderState::Stage::Taking, FolderState::Stage::InHand,
                                          FolderState::Stage::Kept, FolderState::Stage::Answering};

const char* StageName(FolderState::Stage stage) {
    switch (stage) {
        case FolderState::Stage::Taking: return "Taking";
        case FolderState::Stage::InHand: return "InHand";
        case FolderState::Stage::Kept: return "Kept";
        case FolderState::Stage::Answering: return "Answering";
    }
    return "";
}

// A folder made readable by its owner only; one that exists keeps its mode.
bool MakeFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return access(folder.c_str(), W_OK | X_OK) == 0;
    return false;
}

}  // namespace

std::string FolderState::FolderFor(const std::string& stateRoot, const std::string& processFolder) {
    std::error_code error;
    const std::filesystem::path process = std::filesystem::absolute(processFolder, error).lexically_normal();
    std::string whole = process.string();
    while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : whole) hash = (hash ^ c) * 1099511628211ull;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    std::string name = std::filesystem::path(whole).filename().string();
    if (name.size() > 200) name.resize(200);
    std::string root = stateRoot;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root + "/" + (name.empty() ? std::string("root") : name) + "-" + digits;
}

FolderState::FolderState(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

bool FolderState::Ready() {
    // Asked before every request: the folders that exist are only looked at.
    const auto usable = [](const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; };
    if (std::all_of(std::begin(kStages), std::end(kStages), [&](Stage stage) { return usable(StageFolder(stage)); }))
        return true;
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(folder_).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
    if (!MakeFolder(folder_)) return false;
    for (Stage stage : kStages)
        if (!MakeFolder(StageFolder(stage))) return false;
    return true;
}

std::string FolderState::StageFolder(Stage stage) const { return folder_ + "/" + StageName(stage); }

std::string FolderState::PathOf(Stage stage, const std::string& name) const { return StageFolder(stage) + "/" + name; }

std::vector<std::string> FolderState::Names(Stage stage) const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(StageFolder(stage), error)) {
        const std::string name = entry.path().filename().string();
        // The hidden files of an answer kept being written are not answers.
        if (!name.empty() && name[0] != '.') names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool FolderState::Holds(Stage stage, const std::string& name) const {
    struct stat info {};
    return lstat(PathOf(stage, name).c_str(), &info) == 0;
}

bool FolderState::Take(const std::string& requestFile, const std::string& name) {
    const std::string inHand = PathOf(Stage::InHand, name);
    if (rename(requestFile.c_str(), inHand.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    // Another file system: the copy is made first, so a stop at any point
    // leaves the request in the Process Folder or here, never nowhere.
    const std::string taking = PathOf(Stage::Taking, name);
    std::error_code error;
    std::filesystem::copy_file(requestFile, taking, std::filesystem::copy_options::overwrite_existing, error);
    if (error || unlink(requestFile.c_str()) != 0) {
        const int why = error ? error.value() : errno;
        unlink(taking.c_str());
        errno = why;
        return false;
    }
    return Move(Stage::Taking, Stage::InHand, name);
}

bool FolderState::Move(Stage from, Stage to, const std::string& name) {
    return rename(PathOf(from, name).c_str(), PathOf(to, name).c_str()) == 0;
}

void FolderState::Release(const std::string& name) {
    for (Stage stage : {Stage::Taking, Stage::InHand, Stage::Answering}) Remove(stage, name);
}

void FolderState::Remove(Stage stage, const std::string& name) { unlink(PathOf(stage, name).c_str()); }

void FolderState::RemoveIfEmpty() {
    // rmdir leaves a folder that holds anything.
    for (Stage stage : kStages) rmdir(StageFolder(stage).c_str());
    rmdir(folder_.c_str());
}

}  // namespace tarn
