#include "app/GatewayBuilder.h"

#include "app/modMain.h"

namespace tarn {

GatewayBuilder& GatewayBuilder::AddBackend(const std::string& name, RequestProcessorFactory::Creator creator) {
    backends_.Register(name, std::move(creator));
    return *this;
}

GatewayBuilder& GatewayBuilder::SetPorts(FrontEnd::PortsMaker makePorts) {
    frontEnd_.MakePorts = std::move(makePorts);
    return *this;
}

GatewayBuilder& GatewayBuilder::SetStatusShown(FrontEnd::StatusShown showStatus) {
    frontEnd_.ShowStatus = std::move(showStatus);
    return *this;
}

GatewayBuilder& GatewayBuilder::SetSysTrayMaker(FrontEnd::SysTrayMaker makeSysTray) {
    frontEnd_.MakeSysTray = std::move(makeSysTray);
    return *this;
}

GatewayBuilder& GatewayBuilder::SetEditorChooser(FrontEnd::EditorChooser chooseEditor) {
    frontEnd_.ChooseEditor = std::move(chooseEditor);
    return *this;
}

GatewayBuilder& GatewayBuilder::SetLoopDriver(FrontEnd::LoopDriver driveLoop) {
    frontEnd_.DriveLoop = std::move(driveLoop);
    return *this;
}

int GatewayBuilder::Run(const std::vector<std::string>& arguments) { return Main(arguments, frontEnd_, backends_); }

}  // namespace tarn
