// Holds a scripted service's reply back until the test opens the gate, or a generous limit
// passes: the client's exchange waits meanwhile as it would on a stalled network.
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace quendrix::test {

class ReplyGate {
public:
    ReplyGate() : m_state(std::make_shared<State>())
    {
        m_state->future = m_state->opened.get_future().share();
    }
    // Opens the gate, so that the held replies and every later one go out.
    void open()
    {
        if (!m_state->open.exchange(true))
            m_state->opened.set_value();
    }
    // On the server's thread: waits until the gate opens (20 s at most), then lets the reply go.
    void wait() const
    {
        m_state->future.wait_for(std::chrono::seconds(20));
        m_state->answered = true;
    }
    // Whether a held reply has gone out.
    bool answered() const { return m_state->answered; }

private:
    struct State {
        std::promise<void> opened;
        std::shared_future<void> future;
        std::atomic<bool> open{false};
        std::atomic<bool> answered{false};
    };
    std::shared_ptr<State> m_state;
};

}  // namespace quendrix::test
