#pragma once
// Doubles shared by the unit tests.

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "numeric/probe.h"
#include "runtime/attention.h"
#include "runtime/message_sink.h"

namespace tav::testing_support {

// Records every point at which the function is asked for.
class RecordingProbe final : public Probe {
public:
    explicit RecordingProbe(std::function<double(double)> fn) : fn_(std::move(fn)) {}

    double at(double x) override
    {
        points.push_back(x);
        return fn_(x);
    }

    std::vector<double> points;

private:
    std::function<double(double)> fn_;
};

// Collects the reports made to it, a line each.
class CollectingSink final : public MessageSink {
public:
    void report(tav::Message, std::string_view text) override { (text_ += text) += '\n'; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The value as a result line shows it, "%.13G".
inline std::string printed(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.13G", v);
    return buf;
}

// Nothing is ever requested of the computation.
class NoAttention final : public AttentionSink {
public:
    NoAttention() : AttentionSink(never_) {}

private:
    void attend() override {}

    AttentionFlag never_;
};

// Equal values with equal signs (so -0 differs from 0); any two NaNs match.
inline bool same_value(double actual, double expected)
{
    if (std::isnan(expected)) return std::isnan(actual);
    return actual == expected && std::signbit(actual) == std::signbit(expected);
}

}  // namespace tav::testing_support
