#pragma once
// A client dataset that its owner opens at the first use instead of at start-up.
//
// The orders table grows with every year of a firm's work; reading all of it before the main
// window appears would make every login pay for a list most sessions never show. Every way of
// reaching the dataset through this handle (->, *, the plain pointer) first asks the owner to
// open it, so callers see an open dataset exactly as if it had been opened at start.

#include "platform/dataset/dataset.h"

#include <functional>
#include <utility>

namespace data {

class OnDemandDataSet {
public:
    OnDemandDataSet() = default;
    OnDemandDataSet(dataset::DataSet* ds, std::function<void(dataset::DataSet&)> open)
        : ds_(ds), open_(std::move(open)) {}

    // The dataset, opened first when the owner allows it.
    dataset::DataSet* get() const {
        if (ds_ && open_)
            open_(*ds_);
        return ds_;
    }
    // The dataset as it is, open or not: for its owner's own set-up and for closing.
    dataset::DataSet* unopened() const { return ds_; }

    dataset::DataSet* operator->() const { return get(); }
    dataset::DataSet& operator*() const { return *get(); }
    operator dataset::DataSet*() const { return get(); }

private:
    dataset::DataSet* ds_ = nullptr;
    std::function<void(dataset::DataSet&)> open_;
};

} // namespace data
