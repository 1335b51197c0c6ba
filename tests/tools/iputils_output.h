/*
 * Two captured ping runs as text for the latency parser's tests. They are kept whole because the
 * tally line ends in the length of the run, such as "time 3037ms", which must not pass for a
 * latency.
 */
#pragma once

// What iputils 20221126 printed for `ping -c 4 -W 1` of an unroutable address
// and of 127.0.0.1 (standard output, tail included, as it came).

namespace solvane::tools::test_output {

// No line here carries a round-trip time, so the right answer is no latency.
inline constexpr char kIputilsUnreachable[] =
    "PING 198.51.100.1 (198.51.100.1) 56(84) bytes of data.\n"
    "From 21.4.0.145 icmp_seq=1 Destination Port Unreachable\n"
    "From 21.4.0.145 icmp_seq=2 Destination Port Unreachable\n"
    "From 21.4.0.145 icmp_seq=3 Destination Port Unreachable\n"
    "From 21.4.0.145 icmp_seq=4 Destination Port Unreachable\n"
    "\n"
    "--- 198.51.100.1 ping statistics ---\n"
    "4 packets transmitted, 0 received, +4 errors, 100% packet loss, time 3037ms\n"
    "\n";
// The first reply, 0.076 ms, differs from the average, 0.073 ms, so a test can tell which of them
// was taken.
inline constexpr char kIputilsLoopback[] =
    "PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n"
    "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.076 ms\n"
    "64 bytes from 127.0.0.1: icmp_seq=2 ttl=64 time=0.073 ms\n"
    "64 bytes from 127.0.0.1: icmp_seq=3 ttl=64 time=0.055 ms\n"
    "64 bytes from 127.0.0.1: icmp_seq=4 ttl=64 time=0.090 ms\n"
    "\n"
    "--- 127.0.0.1 ping statistics ---\n"
    "4 packets transmitted, 4 received, 0% packet loss, time 3066ms\n"
    "rtt min/avg/max/mdev = 0.055/0.073/0.090/0.012 ms\n";

} // namespace solvane::tools::test_output
