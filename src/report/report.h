#pragma once
// Reports of the runs to a monitoring service, in the service's own protocol, recognised from the
// address the user gives: Healthchecks (hosted or self-hosted: a start, then the address itself on
// success or its "/fail", paired by the run's id) or an Uptime Kuma push monitor ("/api/push/<token>":
// up or down with a short message). What each report asks of the service and how an address is
// shown; nothing here talks to the network.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

enum class Service { Healthchecks, UptimeKuma };

struct Address {
    Service service = Service::Healthchecks;
    // As given, without a trailing "/" (Healthchecks) or the query the push monitor's page shows
    // with it (Uptime Kuma: "?status=up&msg=OK&ping=").
    std::string url;
};

// The address the user gave, checked: "http://" or "https://", a host, and a path (a check's or a
// push monitor's). None for anything else, blanks around it aside.
std::optional<Address> parseAddress(std::string_view text);

// How an address may be shown (the window, a tool tip, the log), since it is a secret: its scheme and
// host, the rest masked ("https://hc-ping.com/…"). Empty for no address.
std::string shown(std::string_view url);

// Test: the user's "시험 보내기": seen by the service without changing the check's state where it
// has such a report (Healthchecks' "/log"); an Uptime Kuma monitor takes it as up.
enum class Event { Start, Success, Failure, Test };

struct Request {
    std::string method;  // "POST" or "GET"
    std::string url;
    std::string body;    // UTF-8 text; empty for a GET
};

// What to send for a run's event. rid: the run's id, the same for its start and its end
// (Healthchecks pairs them by it; newRunId). text: a few lines of UTF-8 (Healthchecks keeps them as
// the ping's body; Uptime Kuma shows the first line, up to kUptimeKumaMessageChars characters). None
// where the service takes no such report (an Uptime Kuma monitor has no start).
std::optional<Request> requestFor(const Address& address, Event event, std::string_view rid, std::string_view text);

inline constexpr std::size_t kUptimeKumaMessageChars = 200;

// What a good run reports, a line each: the archive's name and size, how long the run took, and
// the second copy's state when a second destination is set (true: copied). No place and no data
// of the shop's.
std::string goodRunText(std::string_view archiveName, std::uintmax_t size, long long seconds,
                        std::optional<bool> secondCopied);

// What a failure reports: its own Korean text, with each of `hidden` (the database's path, its
// folder, the server's address: what must not leave the PC) put out of sight ("…"), letter case
// and either separator aside.
std::string failureText(std::string_view reason, const std::vector<std::string>& hidden);

// A run's id: a random UUID in its text form (8-4-4-4-12 lower-case hexadecimal digits; Healthchecks
// refuses any other rid).
std::string newRunId();

} // namespace report
