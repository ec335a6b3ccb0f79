#pragma once
#include "runtime/message_sink.h"

namespace tav::special {

// The error function and its complement. Neither reports an error; they
// take the sink for the exponential they share with the rest of the
// program.
double erf(double x, MessageSink& err);
double erfc(double x, MessageSink& err);

}  // namespace tav::special
