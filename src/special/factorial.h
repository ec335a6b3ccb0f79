#pragma once
#include "runtime/attention.h"
#include "runtime/message_sink.h"

namespace tav::special {

// The postfix "!": the factorial of x rounded to an integer.
double factorial(double x, MessageSink& err);

// COMB(n, k): n(n-1)...(n-k+1) / k! for k rounded to an integer, any real n.
// Its product loop may run for hours: it calls `attention` as it goes.
double comb(double n, double k, MessageSink& err, AttentionSink& attention);

// PERM(n, k): n(n-1)...(n-k+1) with both arguments rounded to integers.
double perm(double n, double k, MessageSink& err);

}  // namespace tav::special
