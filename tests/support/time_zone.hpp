#pragma once

#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace varlo::test {

// The local time zone for one test; the earlier one comes back afterwards.
class InZone {
public:
    explicit InZone(const char* zone) {
        if (const char* earlier = std::getenv("TZ")) earlier_ = earlier;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~InZone() {
        if (earlier_) {
            setenv("TZ", earlier_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    InZone(const InZone&) = delete;
    InZone& operator=(const InZone&) = delete;

private:
    std::optional<std::string> earlier_;
};

}  // namespace varlo::test
