/*
 * Keeps one query for the whole program and asks it afresh on each call; while none is set, the
 * answer is false.
 */
#include "platform/stop_request.h"

#include <utility>

namespace vorlgl {

namespace {

std::function<bool()>& StopQuery() {
    static std::function<bool()> query;
    return query;
}

} // namespace

void SetStopQuery(std::function<bool()> AQuery) {
    StopQuery() = std::move(AQuery);
}

bool StopRequested() {
    const std::function<bool()>& query = StopQuery();
    return query && query();
}

} // namespace vorlgl
