/*
 * Moves the dataset by a partial, case-insensitive locate; a closed or missing dataset and an
 * exception all give false.
 */
#include "fieldsearch.h"

namespace components {

bool FieldSearch::textChanged(const QString& text) {
    if (!dataSet_ || !dataSet_->active())
        return false;
    try {
        return dataSet_->locate(fieldName_, text, {.caseInsensitive = true, .partialKey = true});
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace components
