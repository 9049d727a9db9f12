#include "qbosim/QboServeCommand.h"

#include <signal.h>
#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "qblink/RequestProcessor.h"
#include "qbosim/QboHttpServer.h"
#include "qbosim/QboService.h"
#include "qbsim/CompanyFile.h"
#include "util/StringUtil.h"

namespace tarn {

namespace {

int64_t WallMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The realm the file was served as before, else a new one of 16 digits, kept in the file.
std::string RealmOf(CompanyFile& file) {
    std::string realm = file.Meta("QboRealmId");
    if (!realm.empty()) return realm;
    unsigned char random[16];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        throw std::runtime_error("no random numbers for the realm");
    realm.assign(sizeof random, '9');  // 16 digits, the first not 0
    for (size_t i = 1; i < sizeof random; ++i) realm[i] = static_cast<char>('0' + random[i] % 10);
    file.SetMeta("QboRealmId", realm);
    return realm;
}

int64_t Number(const std::string& text, const std::string& option) {
    size_t used = 0;
    const long long value = std::stoll(text, &used);
    if (used != text.size() || value < 0) throw std::invalid_argument("--" + option + " takes a number, not " + text);
    return value;
}

}  // namespace

int QboServeCommand::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    static const std::vector<std::string> valued = {"company",       "port",     "address",       "realm",
                                                    "client-id",     "client-secret-file", "throttle",
                                                    "throttle-rate", "retry-after"};
    std::map<std::string, std::string> options;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const std::string name = arg.size() > 2 && arg.compare(0, 2, "--") == 0 ? arg.substr(2) : std::string();
        if (std::find(valued.begin(), valued.end(), name) == valued.end() || i + 1 >= args.size()) {
            err << "usage:\n" << Usage;
            return 2;
        }
        options[name] = args[++i];
    }
    if (!options.count("company") || options.count("client-id") != options.count("client-secret-file")) {
        err << "usage:\n" << Usage;
        return 2;
    }
    try {
        QboService::Options serviceOptions;
        serviceOptions.ClientId = options["client-id"];
        if (options.count("client-secret-file")) {
            std::ifstream secret(options["client-secret-file"]);
            if (!secret) throw std::runtime_error("cannot read " + options["client-secret-file"]);
            std::getline(secret, serviceOptions.ClientSecret);
            serviceOptions.ClientSecret = std::string(TrimBlanks(serviceOptions.ClientSecret));
        }
        if (options.count("throttle")) serviceOptions.Throttle.Count = Number(options["throttle"], "throttle");
        if (options.count("throttle-rate"))
            serviceOptions.Throttle.PerMinute = Number(options["throttle-rate"], "throttle-rate");
        if (options.count("retry-after"))
            serviceOptions.Throttle.RetryAfterSeconds = Number(options["retry-after"], "retry-after");
        const int64_t port = options.count("port") ? Number(options["port"], "port") : 0;
        if (port > 65535) throw std::invalid_argument("--port takes 0 to 65535");

        std::unique_ptr<CompanyFile> file;
        try {
            file = CompanyFile::Open(options["company"]);
        } catch (const ProcessorError& error) {
            err << "tarn-qbsim: cannot open the company file " << options["company"] << ": " << error.Description
                << " (make one with: tarn-qbsim create --sample FILE)\n";
            return 1;
        }
        serviceOptions.RealmId = options.count("realm") ? options["realm"] : RealmOf(*file);
        QboService service(*file, serviceOptions, WallMillis);

        // The server's thread inherits the blocked signals; this thread waits for them.
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stops, nullptr);
        const std::string address = options.count("address") ? options["address"] : "127.0.0.1";
        QboHttpServer server(service, address, static_cast<uint16_t>(port));
        const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
        out << "tarn-qbsim: serving QuickBooks Online for realm " << service.RealmId() << " at http://" << host
            << ":" << server.Port() << " (company file " << file->Path() << ")" << std::endl;
        int received = 0;
        sigwait(&stops, &received);
        out << "tarn-qbsim: qbo-serve stopped" << std::endl;
        return 0;
    } catch (const std::exception& error) {
        err << "tarn-qbsim: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace tarn
