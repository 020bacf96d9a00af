#pragma once

// Sign-in tickets minted with the test's own backend key.

#include "tools/ticket_minter.hpp"

namespace varlo::test {

using TestBackend = TicketMinter;

}  // namespace varlo::test
