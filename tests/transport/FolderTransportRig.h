#pragma once
#include <memory>

#include "app/MainFields.h"
#include "platform/EventLoop.h"
#include "platform/FileList.h"
#include "platform/Timer.h"
#include "support/RecordingPorts.h"
#include "support/ScratchFolder.h"
#include "transport/FakeTransportHost.h"
#include "transport/FolderTransport.h"
#include "transport/clsWatchFolder.h"

namespace tarn::test {

// The folder transport with the main-window pieces it works on, on a manual
// clock, with its process and response folders in a scratch folder.
struct FolderTransportRig {
    FolderTransportRig() {
        fields.ProcessPath = root / "Process";
        fields.ResponsePath = root / "Response";
        fields.StatePath = root / "State";
        // Each change is served at once unless a test waits for quiet.
        fields.FolderQuietTime = 0;
    }

    ScratchFolder root;
    ManualClock clock;
    EventLoop loop{clock};
    RecordingPorts ui;
    FakeTransportHost host;
    MainFields fields;
    FileList ProcessList;
    std::unique_ptr<clsWatchFolder> oWatchFolder;
    Timer tmrProcess{loop, 100, false, [this] { transport.tmrProcess_Timer(); }};
    FolderTransport transport{fields, loop, ui, host, tmrProcess, oWatchFolder, ProcessList};
};

}  // namespace tarn::test
