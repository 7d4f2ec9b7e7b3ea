// quendrix-service: serves until SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <thread>

#include "service/Service.h"
#include "service/ServiceOptions.h"

int main(int argc, char** argv)
{
    using namespace quendrix::service;
    std::string error;
    auto options =
        ServiceOptionParser::parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "quendrix-service: " << error << "\n\n" << ServiceOptionParser::usage();
        return 2;
    }
    if (options->help) {
        std::cout << ServiceOptionParser::usage();
        return 0;
    }

    // Signals go to one waiting thread instead of interrupting request threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    int status = 0;
    try {
        ServiceSettings settings;
        settings.dataDir = options->dataDir;
        settings.bench = options->bench;
        Service service(settings);
        int port = service.bind(options->host, options->port);
        // The signals are blocked from the start, so one that comes at any moment waits for
        // this thread, and the service remembers the stop even before it serves.
        std::atomic<bool> served{false};
        std::thread waiter([&service, &served, stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            if (!served)
                service.stop();
        });
        bool v6 = options->host.find(':') != std::string::npos;
        std::cout << "listening on " << (v6 ? "[" : "") << options->host << (v6 ? "]" : "") << ':'
                  << port << std::endl;
        try {
            service.serve();
        } catch (const std::exception& e) {
            // Serving ended without a stop: a supervisor should see a failure.
            std::cerr << "quendrix-service: serving ended: " << e.what() << '\n';
            status = 1;
        }
        // Wake the waiter if the server ended without a signal.
        served = true;
        kill(getpid(), SIGTERM);
        waiter.join();
        if (status == 0)
            std::cerr << "quendrix-service: stopped\n";
    } catch (const std::exception& e) {
        std::cerr << "quendrix-service: " << e.what() << '\n';
        return 1;
    }
    return status;
}
