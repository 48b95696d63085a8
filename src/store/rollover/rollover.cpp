#include "store/rollover/rollover.h"

StoreResult<std::int64_t> roll_over_daily_plan(Connection&, const RolloverInput&) {
    return store_failure("USER:该功能尚未提供。");
}
