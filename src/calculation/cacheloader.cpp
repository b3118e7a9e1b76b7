#include "calculation/cacheloader.h"

#include "calculation/calclog.h"

#include <pthread.h>
#include <sched.h>

namespace {

void setPolicy(pthread_t thread, int policy) {
    sched_param param{};
    param.sched_priority = 0;
    // Unprivileged processes may be refused a change of policy; the load then runs as it is.
    pthread_setschedparam(thread, policy, &param);
}

} // namespace

CacheLoader::CacheLoader(MatListRepositoryFactory factory, DoneHandler onDone)
    : factory_(std::move(factory)), onDone_(std::move(onDone)) {}

CacheLoader::~CacheLoader() {
    requestStop();
    wait();
}

void CacheLoader::start() {
    thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
}

void CacheLoader::requestStop() {
    thread_.request_stop();
}

void CacheLoader::wait() {
    if (thread_.joinable())
        thread_.join();
}

void CacheLoader::raisePriority() {
    if (thread_.joinable())
        setPolicy(thread_.native_handle(), SCHED_OTHER);
}

void CacheLoader::Execute(std::stop_token stop) {
    setPolicy(pthread_self(), SCHED_IDLE);
    std::shared_ptr<const MatListCaches> result;
    QString error;
    try {
        const std::unique_ptr<MatListRepository> repository = factory_();
        MatListCacheBuilder builder;
        bool stopped = false;
        auto keepGoing = [&] {
            stopped = stop.stop_requested();
            return !stopped;
        };
        repository->readLinkParams([&](const LinkParamRow& r) {
            builder.addLinkParam(r);
            return keepGoing();
        });
        if (!stopped)
            repository->readGoodsParams([&](const GoodsParamRow& r) {
                builder.addGoodsParam(r);
                return keepGoing();
            });
        if (!stopped)
            repository->readGoods([&](const GoodsRow& r) {
                builder.addGoods(r);
                return keepGoing();
            });
        if (!stopped)
            repository->readTree([&](const TreeRow& r) {
                builder.addTreeRow(r);
                return keepGoing();
            });
        if (!stopped)
            builder.setPrices(repository->readPriceSettings());
        if (stopped)
            error = QStringLiteral("загрузка справочника материалов прервана");
        else
            result = std::make_shared<const MatListCaches>(builder.finish());
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        qCWarning(lcCalculation) << "material caches not loaded:" << error;
    } catch (...) {
        error = QStringLiteral("неизвестная ошибка");
    }
    onDone_(std::move(result), std::move(error));
}
