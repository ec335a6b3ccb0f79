/*
 * Declares gamma for doubles, with error messages going to err.
 */
#pragma once
#include "runtime/message_sink.h"

namespace tav::special {

double gamma(double x, MessageSink& err);

}  // namespace tav::special
