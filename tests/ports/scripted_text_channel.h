// A command link of scripted datagrams: what the host sends is logged, each
// sent text may put replies on the link, and datagrams can wait on the link
// before anything is sent (a late reply). Receive never blocks: an empty link
// answers "nothing came in time" at once.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ports/common/command_channel.h"

namespace qvtest {

class CScriptedTextChannel : public CCommandChannel {
public:
    using Answer = std::function<std::vector<std::string>(const std::string& sent)>;

    explicit CScriptedTextChannel(Answer answer = {}) : m_answer(std::move(answer)) {}

    int Send(const uint8_t* datagram, size_t length) override {
        sent.emplace_back(reinterpret_cast<const char*>(datagram), length);
        if (m_answer)
            for (std::string& reply : m_answer(sent.back())) waiting.push_back(std::move(reply));
        return 0;
    }
    int Receive(uint8_t* buffer, size_t capacity, uint64_t) override {
        ++receives;
        if (waiting.empty()) return 0;
        const std::string next = std::move(waiting.front());
        waiting.pop_front();
        const size_t length = std::min(capacity, next.size());
        memcpy(buffer, next.data(), length);
        return static_cast<int>(length);
    }

    std::deque<std::string> waiting;  // datagrams on the link, first received first
    std::vector<std::string> sent;
    int receives = 0;

private:
    Answer m_answer;
};

}  // namespace qvtest
