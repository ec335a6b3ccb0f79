// The lists that find a variable's references and a node's bindings
// without a walk of every definition.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/link_pool.h"
#include "session_harness.h"

namespace tav {

namespace {

std::vector<int> items(const LinkPool<int>& pool, LinkPool<int>::Index head)
{
    std::vector<int> found;
    for (auto i = head; i != 0; i = pool.next(i)) found.push_back(pool[i]);
    return found;
}

}  // namespace

TEST(LinkPool, ListsShareOnePoolAndReuseReleasedEntries)
{
    LinkPool<int> pool;
    LinkPool<int>::Index a = 0, b = 0;
    auto a1 = pool.push_front(a, 1);
    auto b1 = pool.push_front(b, 10);
    auto a2 = pool.push_front(a, 2);
    auto a3 = pool.push_front(a, 3);
    EXPECT_EQ(items(pool, a), (std::vector<int>{3, 2, 1}));

    pool.erase(a, a2);  // in the middle
    EXPECT_EQ(items(pool, a), (std::vector<int>{3, 1}));
    pool.erase(a, a3);  // the head
    pool.erase(a, a1);  // the last
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(items(pool, b), (std::vector<int>{10}));

    auto b2 = pool.push_front(b, 20);
    EXPECT_TRUE(b2 == a1 || b2 == a2 || b2 == a3);
    pool.erase(b, b1);
    EXPECT_EQ(items(pool, b), (std::vector<int>{20}));
}

namespace {

std::string session(const std::string& input, std::uint64_t step_budget = 0)
{
    testing_support::MemoryHost host;
    return testing_support::run_session(host, input, step_budget);
}

// A definition that takes some 40 evaluation steps: one for each of its
// operations (the numbers among their operands take none of their own).
std::string long_definition()
{
    std::string text = "V = 1";
    for (int i = 0; i < 39; ++i) text += "+1";
    return text + "\n";
}

}  // namespace

// The budget runs out at the third of four freezes: the two made are
// taken back and listed again, so that the next DEL finds every one.
TEST(References, AnAbandonedDelLeavesEveryReferenceToBeFoundAgain)
{
    const std::string out = session(long_definition() +
                                        "W1 = V*2\nW2 = V*3\nW3 = V*4\nF(A) = A + V\n"
                                        "!DEL V\nW1\nV = 5\nW2\n!DEL V\n"
                                        "W1\nW2\nW3\nF(1)\nV\n",
                                    100);
    EXPECT_NE(out.find("> Evaluation too long: statement abandoned.\n"
                       ">                 = 80\n"
                       ">                 = 5\n"
                       ">                 = 15\n"
                       "> >                 = 10\n"
                       ">                 = 15\n"
                       ">                 = 20\n"
                       ">                 = 6\n"
                       "> V: undefined variable\n"),
              std::string::npos)
        << out;
}

// Reading the variable recurses without end, so that DEL is abandoned
// before it freezes anything; the variable and its references stay.
TEST(References, ADelThatNestsTooDeepChangesNothing)
{
    const std::string out = session(
        "F(A) = A\nV = F(1)\nW = V*2\nF(A) = A + V\n!DEL V\nF(A) = A\nW\n!DEL V\nF(A) = 7\nW\n"
        "V\n");
    EXPECT_NE(out.find("> > Nesting too deep: statement abandoned.\n"
                       "> >                 = 2\n"
                       "> > >                 = 2\n"
                       "> V: undefined variable\n"),
              std::string::npos)
        << out;
}

}  // namespace tav
