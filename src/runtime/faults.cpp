#include "runtime/faults.h"

namespace tav {

std::atomic<int> g_interrupt_requested{0};
std::atomic<bool> g_attention{false};

namespace {
AttentionHandler g_attention_handler = nullptr;
void* g_attention_context = nullptr;
}

void set_attention_handler(AttentionHandler handler, void* context)
{
    g_attention_handler = handler;
    g_attention_context = context;
}

void attend()
{
    // Lowered first: a request made from here on raises it again.
    g_attention.store(false);
    if (g_attention_handler) g_attention_handler(g_attention_context);
    if (g_interrupt_requested.exchange(0)) throw StatementAbandoned{"Interrupted.", true};
}

}  // namespace tav
