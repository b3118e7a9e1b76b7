#pragma once
// Loads the reference data of the material-list service in the background, through a repository
// with its own connection. The caches are handed over only when complete.

#include "calculation/matlistcaches.h"

#include <memory>
#include <thread>

class CacheLoader {
public:
    // Called once on the loader's own thread when it ends: with the caches when complete, otherwise
    // with nothing and the reason.
    using DoneHandler = std::function<void(std::shared_ptr<const MatListCaches> caches, QString error)>;

    CacheLoader(MatListRepositoryFactory factory, DoneHandler onDone);
    ~CacheLoader(); // asks the thread to stop and waits for it

    void start();
    void requestStop();
    void wait();
    // Back to normal priority, for a request that waits for the loader.
    void raisePriority();

private:
    void Execute(std::stop_token stop);

    MatListRepositoryFactory factory_;
    DoneHandler onDone_;
    std::jthread thread_;
};
