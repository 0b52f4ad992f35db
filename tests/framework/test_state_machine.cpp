// State machines: entry, minimum times, hold times, transition order, self-transitions,
// nesting, copies, and the saved run-time state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "framework/Plaxen_StateMachine.h"

namespace {

// Writes every callback and every condition it is asked into a log; each condition answers from
// its own script ("TFT..."), repeating the last answer once the script runs out.
struct Owner {
    std::string log;
    // Keyed by the condition number, the N of Cond. A condition without a script answers false.
    std::map<int, std::string> answers;
    // Index of the next answer in each script. A second owner that is to go on where another
    // stands needs this map copied as well as the answers.
    std::map<int, std::size_t> asked;

    template <int N>
    void Enter(float)
    {
        Write("E" + std::to_string(N));
    }
    template <int N>
    void Exit(float)
    {
        Write("X" + std::to_string(N));
    }
    template <int N>
    void Tick(float)
    {
        Write("U" + std::to_string(N));
    }
    template <int N>
    bool Cond(float)
    {
        // Logged before the answer is known, so a condition the machine did not ask shows as a
        // missing "?N" in the expected text.
        Write("?" + std::to_string(N));
        const std::string& script = answers[N];
        if (script.empty())
            return false;
        std::size_t& i = asked[N];
        // With "TFTT" the fifth question has i = 4, min(4, 3) = 3, and answers T again. The empty
        // script has returned above, so size() - 1 cannot wrap around.
        const char answer = script[std::min(i, script.size() - 1)];
        ++i;
        return answer == 'T';
    }
    void Step() { log += " |"; }

private:
    void Write(const std::string& event) { log += " " + event; }
};

using Base = Plaxen::StateBase<Owner>;
using Leaf = Plaxen::State<Owner>;
using Machine = Plaxen::StateMachine<Owner>;
using Ptr = Core::SmartPtr<Base>;

// The condition number is a template argument because a transition stores a plain member function
// pointer, which cannot carry a number of its own. The last field is the time held so far and
// starts at zero.
template <int C>
Base::Transition To(int target, float hold = 0.0f)
{
    return Base::Transition{target, &Owner::Cond<C>, hold, 0.0f};
}

// N only labels the state in the log and in its name. Transitions address states by their index in
// the machine's list, which can differ from N.
template <int N>
Ptr MakeLeaf(float minTime, std::vector<Base::Transition> transitions = {})
{
    auto* s = CORE_NEW Leaf(minTime);
    s->name = "S" + std::to_string(N);
    s->SetEnterCallback(&Owner::Enter<N>);
    s->SetUpdateCallback(&Owner::Tick<N>);
    s->SetExitCallback(&Owner::Exit<N>);
    s->transitions = std::move(transitions);
    return Ptr(s);
}

Core::SmartPtr<Machine> MakeMachine(std::vector<Ptr> states, int initial, Owner* owner)
{
    return Core::SmartPtr<Machine>(CORE_NEW Machine(states, initial, 0.0f, owner));
}

// Runs the steps, marking the end of each with " |"; returns the log without its leading blank.
std::string Steps(Machine& m, Owner& owner, const std::vector<float>& steps)
{
    for (float dt : steps) {
        m.Update(dt);
        owner.Step();
    }
    // Each step appends " |", so with at least one step there is a character to cut; an empty log
    // would make substr throw. The log is not cleared here: a caller that wants only the new steps
    // clears it first.
    return owner.log.substr(1);
}

// A machine with an outer transition into and out of a nested machine; the nested machine has
// enter and exit callbacks of its own (5) to show which of them run.
Core::SmartPtr<Machine> Nested(Owner& o)
{
    // Condition 2 moves S3 to S4 inside the nested machine, while condition 1 leaves the nested
    // machine as a whole for S1, and condition 3 leads from S1 back into it.
    auto inner = MakeMachine({MakeLeaf<3>(0.0f, {To<2>(1)}), MakeLeaf<4>(0.0f)}, 0, &o);
    inner->SetEnterCallback(&Owner::Enter<5>);
    inner->SetExitCallback(&Owner::Exit<5>);
    inner->transitions = {To<1>(1)};
    return MakeMachine({Ptr(inner.Get()), MakeLeaf<1>(0.0f, {To<3>(0)})}, 0, &o);
}

struct TimingCase {
    const char* what;
    std::map<int, std::string> answers;
    std::function<Core::SmartPtr<Machine>(Owner&)> build;
    std::vector<float> steps;
    const char* expected;
    // Time in the outer machine's current state. The step that enters a state leaves it at 0, so a
    // state entered on the third of four 0.25 steps ends with 0.25.
    float timeInStateAfter;
};

const std::vector<TimingCase>& TimingCases()
{
    // In the hold row the held time runs 0.25, 0 after the F, 0.25, 0.5, so the transition fires
    // on the fifth step, the fourth question. In the nested row the outer condition 1 is asked
    // before the inner condition 2, and the return logs E5 E3 although the machine was left in S4.
    static const std::vector<TimingCase> cases = {
        {"the first step enters and updates the initial state, asking no condition",
         {{1, "T"}},
         [](Owner& o) { return MakeMachine({MakeLeaf<0>(0, {To<1>(1)}), MakeLeaf<1>(0), MakeLeaf<2>(0, {To<1>(0)})}, 2, &o); },
         {0.016f},
         "E2 U2 |",
         0.0f},
        {"a minimum time of 0.5 keeps the condition unasked until the second step after entry",
         {{1, "T"}},
         [](Owner& o) { return MakeMachine({MakeLeaf<0>(0.5f, {To<1>(1)}), MakeLeaf<1>(0)}, 0, &o); },
         {0.25f, 0.25f, 0.25f, 0.25f},
         "E0 U0 | U0 | ?1 X0 E1 U1 | U1 |",
         0.25f},
        {"a false answer restarts the hold time: hold 0.5 over true, false, true, true fires on the fourth",
         {{1, "TFTT"}},
         [](Owner& o) { return MakeMachine({MakeLeaf<0>(0, {To<1>(1, 0.5f)}), MakeLeaf<1>(0)}, 0, &o); },
         {0.25f, 0.25f, 0.25f, 0.25f, 0.25f},
         "E0 U0 | ?1 U0 | ?1 U0 | ?1 U0 | ?1 X0 E1 U1 |",
         0.0f},
        {"of two transitions that both hold, the first in list order wins and the second is not asked",
         {{1, "T"}, {2, "T"}},
         [](Owner& o) { return MakeMachine({MakeLeaf<0>(0, {To<1>(1), To<2>(2)}), MakeLeaf<1>(0), MakeLeaf<2>(0)}, 0, &o); },
         {0.1f, 0.1f},
         "E0 U0 | ?1 X0 E1 U1 |",
         0.0f},
        {"a later transition fires when the earlier one does not hold",
         {{1, "F"}, {2, "T"}},
         [](Owner& o) { return MakeMachine({MakeLeaf<0>(0, {To<1>(1), To<2>(2)}), MakeLeaf<1>(0), MakeLeaf<2>(0)}, 0, &o); },
         {0.1f, 0.1f},
         "E0 U0 | ?1 ?2 X0 E2 U2 |",
         0.0f},
        {"a self-transition exits, enters and updates the state and restarts its time",
         {{1, "FT"}},
         [](Owner& o) { return MakeMachine({MakeLeaf<0>(0, {To<1>(0)})}, 0, &o); },
         {0.1f, 0.1f, 0.1f},
         "E0 U0 | ?1 U0 | ?1 X0 E0 U0 |",
         0.0f},
        {"the minimum time counts from the last entry, self-transitions included",
         {{1, "T"}},
         [](Owner& o) { return MakeMachine({MakeLeaf<0>(0.2f, {To<1>(0)})}, 0, &o); },
         {0.1f, 0.1f, 0.1f, 0.1f, 0.1f},
         "E0 U0 | U0 | ?1 X0 E0 U0 | U0 | ?1 X0 E0 U0 |",
         0.0f},
        {"leaving a nested machine skips its exit callback and re-entering starts at its initial state",
         {{1, "FT"}, {2, "T"}, {3, "T"}},
         Nested,
         {0.1f, 0.1f, 0.1f, 0.1f},
         "E5 E3 U3 | ?1 ?2 X3 E4 U4 | ?1 E1 U1 | ?3 X1 E5 E3 U3 |",
         0.0f},
    };
    return cases;
}

TEST(StateMachine, TimingTable)
{
    for (const TimingCase& c : TimingCases()) {
        SCOPED_TRACE(c.what);
        // A new owner for each row starts log and script positions afresh. It is declared before
        // the machine that points to it and so outlives it.
        Owner owner;
        owner.answers = c.answers;
        auto m = c.build(owner);
        EXPECT_EQ(Steps(*m, owner, c.steps), c.expected);
        EXPECT_FLOAT_EQ(m->GetTimeInState(), c.timeInStateAfter);
    }
}

TEST(StateMachine, WithoutOwnerTheEntryPointsDoNothing)
{
    Owner owner;
    auto m = MakeMachine({MakeLeaf<0>(0)}, 0, nullptr);
    m->Update(0.1f);
    m->Reset(0.1f);
    EXPECT_EQ(owner.log, "");
    // The calls without an owner must not use up the entry: it is still due, and the first update
    // after SetOwner carries it out.
    EXPECT_TRUE(m->IsEnterPending());
    m->SetOwner(&owner);
    m->Update(0.1f);
    EXPECT_EQ(owner.log, " E0 U0");
}

TEST(StateMachine, ResetReturnsToTheInitialStateAndClearsHeldTimes)
{
    Owner owner;
    owner.answers = {{1, "T"}, {2, "TTF"}};
    auto m = MakeMachine({MakeLeaf<0>(0, {To<1>(1)}), MakeLeaf<1>(0, {To<2>(0, 1.0f)})}, 0, &owner);
    // Step 1 enters S0, step 2 moves to S1, and steps 3 and 4 each hold condition 2 for 0.1,
    // giving 0.2 of the 1.0 needed. The F in its script is not reached.
    Steps(*m, owner, {0.1f, 0.1f, 0.1f, 0.1f});
    ASSERT_EQ(m->GetCurrentState(), 1);
    EXPECT_FLOAT_EQ(m->GetStates()[1]->transitions[0].heldTime, 0.2f);
    m->Reset(0.1f);
    EXPECT_EQ(m->GetCurrentState(), 0);
    EXPECT_TRUE(m->IsEnterPending());
    EXPECT_EQ(m->GetPendingState(), -1);
    EXPECT_FLOAT_EQ(m->GetTimeInState(), 0.0f);
    // The cleared time belongs to S1, which is no longer current, so Reset has to go through the
    // transitions of the other states too.
    EXPECT_FLOAT_EQ(m->GetStates()[1]->transitions[0].heldTime, 0.0f);
}

// A copy runs on its own: nested machines are copied deeply and follow the new owner.
TEST(StateMachine, CopyIsDeepAndFollowsItsNewOwner)
{
    Owner a;
    a.answers = {{1, "FFT"}, {2, "F"}, {3, "T"}};
    auto m = Nested(a);
    Steps(*m, a, {0.1f, 0.1f});

    Owner b;
    b.answers = a.answers;
    // Condition 1 has been asked once, so its next answers are F, T. Starting from zero, b would
    // answer F, F, T and leave the nested machine a step later than a.
    b.asked = a.asked;
    Core::SmartPtr<Machine> copy(static_cast<Machine*>(m->CloneState()));
    // The owner is set on the outer machine only; the check on innerCopy shows that it is passed
    // down.
    copy->SetOwner(&b);
    auto* innerCopy = dynamic_cast<Machine*>(copy->GetStates()[0].Get());
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_NE(innerCopy, m->GetStates()[0].Get());
    EXPECT_EQ(innerCopy->GetOwner(), &b);
    EXPECT_EQ(copy->GetStates()[1]->name, "S1");

    // Drops the first two steps, which b never logged, so that the two texts cover the same three
    // steps.
    a.log.clear();
    const std::string original = Steps(*m, a, {0.1f, 0.1f, 0.1f});
    const std::string copied = Steps(*copy, b, {0.1f, 0.1f, 0.1f});
    EXPECT_EQ(copied, original);
    EXPECT_EQ(original, "?1 ?2 U3 | ?1 E1 U1 | ?3 X1 E5 E3 U3 |");
}

// Save mid-run, load into a freshly built machine: both go on exactly alike.
TEST(StateMachine, SavedStateContinuesInAFreshMachine)
{
    // Condition 2 is held for 0.1 when saving, then 0.2 and 0.3, which passes 0.25 on the second
    // step after loading. Were the held time lost, it would reach only 0.2 before the F restarts
    // it, and the logs would differ.
    const std::map<int, std::string> answers = {{1, "FT"}, {2, "TTTF"}, {3, "T"}};
    auto build = [](Owner& o) {
        auto inner = MakeMachine({MakeLeaf<3>(0.0f, {To<2>(1, 0.25f)}), MakeLeaf<4>(0.0f)}, 0, &o);
        return MakeMachine({Ptr(inner.Get()), MakeLeaf<1>(0.3f, {To<3>(0)}), MakeLeaf<2>(0.0f, {To<1>(1)})}, 2, &o);
    };
    Owner a;
    a.answers = answers;
    auto m = build(a);
    // Saved inside the nested machine with 0.1 s held towards its transition.
    EXPECT_EQ(Steps(*m, a, {0.1f, 0.1f, 0.1f, 0.2f, 0.2f, 0.1f}), "E2 U2 | ?1 U2 | ?1 X2 E1 U1 | U1 | ?3 X1 E3 U3 | ?2 U3 |");

    Core::MemoryFile file;
    m->Save(file);

    Owner b;
    b.answers = answers;
    // Script positions belong to the owner and are not in the saved record, so they are carried
    // over by hand.
    b.asked = a.asked;
    auto fresh = build(b);
    Core::MemoryFile in(file.GetData(), file.GetSize());
    fresh->Load(in);
    EXPECT_FALSE(in.HasError());
    // Load must consume exactly the bytes that Save wrote.
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_EQ(fresh->GetCurrentState(), m->GetCurrentState());
    EXPECT_FLOAT_EQ(fresh->GetTimeInState(), m->GetTimeInState());
    EXPECT_EQ(fresh->IsEnterPending(), m->IsEnterPending());
    auto* inner = static_cast<Machine*>(m->GetStates()[0].Get());
    auto* freshInner = static_cast<Machine*>(fresh->GetStates()[0].Get());
    EXPECT_EQ(freshInner->GetCurrentState(), inner->GetCurrentState());
    EXPECT_FLOAT_EQ(freshInner->GetStates()[0]->transitions[0].heldTime, inner->GetStates()[0]->transitions[0].heldTime);

    a.log.clear();
    const std::string original = Steps(*m, a, {0.1f, 0.1f, 0.1f, 0.1f});
    const std::string loaded = Steps(*fresh, b, {0.1f, 0.1f, 0.1f, 0.1f});
    EXPECT_EQ(loaded, original);

    // Saving both after the same further steps compares all that the record holds, including
    // values not checked one by one above. The sizes are asserted first so that memcmp stays
    // within both buffers.
    Core::MemoryFile again;
    fresh->Save(again);
    Core::MemoryFile once;
    m->Save(once);
    ASSERT_EQ(again.GetSize(), once.GetSize());
    EXPECT_EQ(0, std::memcmp(again.GetData(), once.GetData(), once.GetSize()));
}

// A record whose indices do not fit restarts the machine and keeps the builder's targets.
TEST(StateMachine, LoadedIndicesOutOfRangeReset)
{
    auto build = [](Owner& o) {
        return MakeMachine({MakeLeaf<0>(0.0f, {To<1>(1)}), MakeLeaf<1>(0.0f, {To<2>(0)})}, 1, &o);
    };
    Owner source;
    source.answers = {{2, "T"}};
    auto m = build(source);
    // The second step takes the source to state 0, while the initial state is 1. A current state
    // taken from the record would therefore show up as 0 in the checks below.
    Steps(*m, source, {0.1f, 0.1f});
    Core::MemoryFile saved;
    m->Save(saved);
    ASSERT_EQ(m->GetCurrentState(), 0);

    // Record: per state its transitions (target, hold, held), name, minimum time; then time in
    // state, current, pending, initial (4 bytes each) and the enter-pending byte.
    const uint32_t size = saved.GetSize();
    struct Corruption {
        const char* what;
        uint32_t offset;
        int32_t value;
    };
    // Counted from the end: the enter-pending byte is 1, so the initial state starts at size - 5,
    // pending at size - 9 and current at size - 13. Offset 0 is the target of the first state's
    // transition. With two states, 2 is the first index out of range.
    const std::vector<Corruption> corruptions = {
        {"current state beyond the list", size - 13, 2},
        {"negative current state", size - 13, -1},
        {"pending state beyond the list", size - 9, 5},
        {"initial state beyond the list", size - 5, 9},
        {"transition target beyond the list", 0, 7},
        {"negative transition target", 0, -4},
    };
    for (const Corruption& c : corruptions) {
        SCOPED_TRACE(c.what);
        // Each row damages its own copy, so one corruption does not carry over to the next.
        std::vector<unsigned char> bytes(saved.GetData(), saved.GetData() + size);
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        Owner o;
        o.answers = {{1, "T"}};
        auto fresh = build(o);
        // Uses up the first entry, so the pending entry expected after loading must come from the
        // restart.
        Steps(*fresh, o, {0.1f});
        Core::MemoryFile in(bytes.data(), size);
        fresh->Load(in);
        EXPECT_EQ(fresh->GetCurrentState(), 1);
        EXPECT_EQ(fresh->GetInitialState(), 1);
        EXPECT_EQ(fresh->GetPendingState(), -1);
        EXPECT_TRUE(fresh->IsEnterPending());
        EXPECT_EQ(fresh->GetStates()[0]->transitions[0].targetState, 1);
        EXPECT_EQ(fresh->GetStates()[1]->transitions[0].targetState, 0);
        o.log.clear();
        // E1 appears again without an X1: the restart enters the initial state and does not exit
        // the old one. Condition 2 has no script here, so the machine stays in S1.
        EXPECT_EQ(Steps(*fresh, o, {0.1f, 0.1f}), "E1 U1 | ?2 U1 |");
    }
}

// A pending switch can only come from a loaded record: it exits, switches, enters and updates.
TEST(StateMachine, LoadedPendingSwitchIsCarriedOut)
{
    auto build = [](Owner& o) { return MakeMachine({MakeLeaf<0>(0.0f), MakeLeaf<1>(0.0f)}, 0, &o); };
    Owner o;
    auto m = build(o);
    Steps(*m, o, {0.1f});
    Core::MemoryFile saved;
    m->Save(saved);
    std::vector<unsigned char> bytes(saved.GetData(), saved.GetData() + saved.GetSize());
    const int32_t pending = 1;
    // Pending is followed by the initial state and the enter-pending byte: 4 + 4 + 1 = 9 bytes
    // from the end.
    std::memcpy(bytes.data() + bytes.size() - 9, &pending, 4);

    Owner p;
    auto fresh = build(p);
    Core::MemoryFile in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    fresh->Load(in);
    EXPECT_EQ(fresh->GetPendingState(), 1);
    // X0 comes without an E0 in this log, because the record says that state 0 was already
    // entered. Neither state has transitions, so the switch can come only from the pending index.
    EXPECT_EQ(Steps(*fresh, p, {0.1f, 0.1f}), "X0 E1 U1 | U1 |");
    EXPECT_EQ(fresh->GetPendingState(), -1);
}

} // namespace
