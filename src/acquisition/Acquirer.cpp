#include "acquisition/Acquirer.h"

#include <utility>

#include "device/NoInstrumentReason.h"

namespace acquisition {

Acquirer::Acquirer(std::function<void()> notify)
    : notify_(std::move(notify)),
      session_([this](FT_STATUS status, const std::string& message) {
        Deliver(DeviceError{status, message});
      }),
      supervisor_(session_) {
  FillClockPattern(session_.OutBuffer());
  thread_ = std::thread([this] { Run(); });
}

Acquirer::~Acquirer() {
  Stop();
}

void Acquirer::CheckConnection(std::string description) {
  const std::lock_guard lock(commandMutex_);
  for (Command& queued : commands_) {
    if (auto* check = std::get_if<CheckCommand>(&queued)) {
      check->description = std::move(description);
      return;
    }
  }
  if (stopping_) return;
  commands_.emplace_back(CheckCommand{std::move(description)});
  commandAdded_.notify_one();
}

void Acquirer::SetTimeBase(std::int32_t rate) {
  Post(TimeBaseCommand{rate});
}

void Acquirer::SwitchDriver(std::function<DriverChoice()> make, std::string description) {
  Post(SwitchCommand{std::move(make), std::move(description)});
}

std::uint64_t Acquirer::RequestFrame(std::int32_t zeroAdjust, bool keepPinStates,
                                     CycleLength length) {
  const std::uint64_t ticket = ++lastTicket_;
  Post(FrameCommand{zeroAdjust, ticket, keepPinStates, length});
  return ticket;
}

void Acquirer::AbandonFrames() {
  abandonedThrough_.store(lastTicket_);
}

bool Acquirer::IsAbandoned(std::uint64_t ticket) const {
  return ticket <= abandonedThrough_.load();
}

std::vector<AcquisitionResult> Acquirer::TakeResults() {
  const std::lock_guard lock(resultMutex_);
  return std::exchange(results_, {});
}

void Acquirer::Stop() {
  AbandonFrames();
  {
    const std::lock_guard lock(commandMutex_);
    stopping_ = true;
    commands_.clear();
  }
  commandAdded_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void Acquirer::Post(Command command) {
  {
    const std::lock_guard lock(commandMutex_);
    if (stopping_) return;
    commands_.push_back(std::move(command));
  }
  commandAdded_.notify_one();
}

void Acquirer::Run() {
  for (;;) {
    Command command;
    {
      std::unique_lock lock(commandMutex_);
      commandAdded_.wait(lock, [this] { return stopping_ || !commands_.empty(); });
      if (stopping_) break;
      command = std::move(commands_.front());
      commands_.pop_front();
    }
    std::visit([this](const auto& c) { Execute(c); }, command);
  }
  // The thread owns the device, so it releases it; nothing is reported now.
  session_.DisableErrorReports();
  if (supervisor_.Connected()) supervisor_.DisconnectDevice();
}

void Acquirer::Execute(const CheckCommand& command) {
  device::ConnectionCheck check = supervisor_.Check(command.description);
  if (check.event != device::ConnectionEvent::kNone) {
    Deliver(ConnectionResult{check.event, std::move(check.reason)});
  }
}

void Acquirer::Execute(const TimeBaseCommand& command) {
  session_.SetTimeBase(command.rate);
}

void Acquirer::Execute(const FrameCommand& command) {
  const auto abandoned = [this, ticket = command.ticket] { return IsAbandoned(ticket); };
  if (abandoned() || !supervisor_.Connected()) {
    Deliver(FrameResult{command.ticket, std::nullopt});
    return;
  }
  const CycleOutcome outcome =
      AcquireSamples(session_, command.zeroAdjust, samples_, abandoned, command.length);
  if (outcome.abandoned) {
    Deliver(FrameResult{command.ticket, std::nullopt});
  } else {
    Frame frame{samples_, outcome.decodedCount, session_.BaudRate(), {}};
    if (command.keepPinStates && outcome.failure == FT_OK &&
        outcome.pinStatesRead == static_cast<std::uint32_t>(kPinStateReadBytes)) {
      const auto pinStates = session_.InBuffer().first(outcome.pinStatesRead);
      frame.pinStates.assign(pinStates.begin(), pinStates.end());
    }
    Deliver(FrameResult{command.ticket, std::move(frame)});
  }
  // A transfer that failed leaves the device in doubt (unplugged, or gone
  // and back within the second): close it, and the next check opens it
  // again if it is there.
  if (outcome.failure != FT_OK) {
    supervisor_.DisconnectDevice();
    Deliver(ConnectionResult{device::ConnectionEvent::kNotConnected, device::kLostContactReason});
  }
}

void Acquirer::Execute(const SwitchCommand& command) {
  DriverChoice choice = command.make();
  if (!choice.backend) {
    Deliver(DriverSwitched{choice.error.empty() ? "No driver to switch to" : choice.error, {}});
    return;
  }
  const std::optional<std::uint32_t> fixed = choice.backend->FixedBaudRate();
  // The old backend's device is released before the new backend takes over.
  if (supervisor_.Connected()) supervisor_.DisconnectDevice();
  ftd2xx::InstallDriver(std::move(choice.backend));
  Deliver(DriverSwitched{{}, fixed});
  Execute(CheckCommand{command.description});
}

void Acquirer::Deliver(AcquisitionResult result) {
  bool wasEmpty = false;
  {
    const std::lock_guard lock(resultMutex_);
    wasEmpty = results_.empty();
    results_.push_back(std::move(result));
  }
  // One notice per batch: the owner takes everything queued when it answers.
  if (wasEmpty && notify_) notify_();
}

}  // namespace acquisition
