#include "delayed_device.h"

#include <stdexcept>

namespace xotest {

using snmpcodec::Message;
using snmpcodec::Value;

DelayedDevice::DelayedDevice(const std::string& password, const std::string& scheme, int delayMs)
    : delayMs_(delayMs),
      configured_([&] {
          if (!objects_.Configure(password, scheme)) throw std::invalid_argument("scheme " + scheme);
          return true;
      }()),
      sender_([this] { SendWhenDue(); }),
      agent_([this](ScriptedAgent&, const Message& request, const sockaddr_in& from) {
          Message answer = Act(request);
          if (delayMs_ == kSilent) return;
          std::lock_guard<std::mutex> hold(lock_);
          pending_.push_back({Clock::now() + std::chrono::milliseconds(delayMs_), from, std::move(answer)});
          changed_.notify_all();
      }) {}

DelayedDevice::~DelayedDevice() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
        changed_.notify_all();
    }
    sender_.join();
}

std::map<std::string, std::string> DelayedDevice::Strings() const {
    std::lock_guard<std::mutex> hold(lock_);
    return strings_;
}

// The device's state changes here, when the request arrives.
Message DelayedDevice::Act(const Message& request) {
    std::lock_guard<std::mutex> hold(lock_);
    Message answer = ResponseTo(request);
    const bool isSet = request.pdu.type == snmpcodec::kTagSetRequest;
    for (std::size_t i = 0; i < answer.pdu.varbinds.size(); ++i) {
        snmpcodec::VarBind& bind = answer.pdu.varbinds[i];
        const std::string name = snmpcodec::FormatOid(bind.name);
        int32_t status = 0;
        if (objects_.Owns(bind.name)) {
            if (isSet) {
                status = objects_.Write(bind.name, bind.value);
            } else if (!objects_.Read(bind.name, bind.value)) {
                status = snmpcodec::kGenErr;
            }
        } else if (isSet) {
            strings_[name].assign(bind.value.bytes.begin(), bind.value.bytes.end());
        } else if (strings_.count(name) != 0) {
            bind.value = Value::OctetString(strings_[name]);
        } else {
            bind.value = Value::Exception(snmpcodec::kTagNoSuchObject);
        }
        if (status != 0 && answer.pdu.errorStatus == 0) {
            answer.pdu.errorStatus = status;
            answer.pdu.errorIndex = int32_t(i + 1);
        }
    }
    return answer;
}

void DelayedDevice::SendWhenDue() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        if (stop_) return;
        if (pending_.empty()) {
            changed_.wait_for(hold, std::chrono::milliseconds(20));
            continue;
        }
        const Clock::time_point due = pending_.front().due;
        if (Clock::now() < due) {
            changed_.wait_until(hold, due);
            continue;
        }
        const Pending next = std::move(pending_.front());
        pending_.pop_front();
        hold.unlock();
        agent_.Reply(next.to, next.answer);
        hold.lock();
    }
}

}  // namespace xotest
