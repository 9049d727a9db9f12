// The headless gateway: status lines on standard output, message boxes on
// standard error, operated through second starts (-menu NAME).
#include "app/FrontEnd.h"
#include "app/modMain.h"

int main(int argc, char** argv) {
    tarn::FrontEnd frontEnd = tarn::FrontEnd::Headless();
    return tarn::Main({argv + 1, argv + argc}, frontEnd);
}
