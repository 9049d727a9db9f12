#pragma once
#include <string>
#include <vector>

#include "app/FrontEnd.h"
#include "qblink/RequestProcessorFactory.h"

namespace tarn {

// Wires a gateway program: main() makes one with its front end, registers
// the back ends the program carries and runs it.
//
//     GatewayBuilder builder(FrontEnd::Headless());
//     builder.AddBackend("simulator", StandInBackend::Creator());
//     builder.SetSysTrayMaker(...);      // optional, as the front end has them
//     builder.SetEditorChooser(...);
//     builder.SetLoopDriver(...);
//     return builder.Run({argv + 1, argv + argc});
//
// A back-end creator is called on the first QuickBooks connection after the
// settings name it ([Quickbooks] Backend, any capitals). It gets a
// RequestProcessorContext: the event loop (to let it run while waiting, or
// to watch descriptors and run timers on), the settings file (to read a
// section of its own, again on every reload) and AddStatus (a status line).
class GatewayBuilder {
public:
    explicit GatewayBuilder(FrontEnd frontEnd) : frontEnd_(std::move(frontEnd)) {}

    // Registers a back end under its name; a later one of the same name replaces it.
    GatewayBuilder& AddBackend(const std::string& name, RequestProcessorFactory::Creator creator);
    // The front end's ports: message boxes, input box, file dialog, text window.
    GatewayBuilder& SetPorts(FrontEnd::PortsMaker makePorts);
    GatewayBuilder& SetStatusShown(FrontEnd::StatusShown showStatus);
    GatewayBuilder& SetSysTrayMaker(FrontEnd::SysTrayMaker makeSysTray);
    GatewayBuilder& SetEditorChooser(FrontEnd::EditorChooser chooseEditor);
    GatewayBuilder& SetLoopDriver(FrontEnd::LoopDriver driveLoop);

    const RequestProcessorFactory& Backends() const { return backends_; }
    FrontEnd& Front() { return frontEnd_; }

    // The program's start with these parts (see Main); `arguments` exclude
    // the program name. Returns the exit status.
    int Run(const std::vector<std::string>& arguments);

private:
    FrontEnd frontEnd_;
    RequestProcessorFactory backends_;
};

}  // namespace tarn
