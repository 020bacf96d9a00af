#pragma once

// The sign-in through a web page: the backend opens an attempt (POST
// /auth/browser answers a BrowserStart), the page is opened in the player's
// browser, and the backend is asked once a second, for up to 600 s, whether
// the player has finished; the SignedIn it then gives is saved. Runs on the
// account thread and holds it until it ends; Steam is not pumped meanwhile.
// Entry points: browser_sign_in, is_usable_sign_in_address,
// is_usable_sign_in_code.

#include <chrono>
#include <cstddef>
#include <string_view>

#include "varlo/account/account_worker.hpp"

namespace varlo {

// How long the player has to finish in the browser, and the pause before
// each poll.
inline constexpr std::chrono::seconds browser_wait_limit{600};
inline constexpr std::chrono::seconds browser_poll_pause{1};
// The longest attempt code put into a poll's path.
inline constexpr std::size_t longest_sign_in_code = 128;

// Whether an address from the backend may go to the desktop's opener, which
// would also open local files and start programs: "https://" with a host,
// or "http://" to a loopback host; printable ASCII only (no controls, no
// blanks, nothing the opener could split); no user part ('@') or backslash
// before the path, which could make a loopback address name another host.
bool is_usable_sign_in_address(std::string_view address);

// Whether an attempt code may go into the poll's path unescaped: 1 to 128
// of A-Z, a-z, 0-9, '-' and '_', so it can hold no '/', '?', '%' or "..".
bool is_usable_sign_in_code(std::string_view code);

// The sign-in against the base address (no trailing '/'):
//  1.-2. POST /auth/browser with no body and no bearer, its reply read as a
//     BrowserStart; a failure is describe_backend_error's text;
//     an address or a code that is not usable fails with "the backend sent
//     an unusable sign-in address" or "... code", and nothing is opened;
//  3. the page opened through the worker's opener; a failure is "couldn't
//     open the browser: {}" with the system's text, and no poll is made;
//  4. Print "sign in through steam in your browser...";
//  5. from a reading of the clock: 600 whole seconds passed (a clock that
//     went back counts as none) fails with "took too long. type login to try
//     again"; sleep 1 s; GET /auth/browser/{code}: a failure is
//     describe_backend_error's text, 200 gives the SignedIn, another success
//     status polls again;
//  6. success: save_session;
//  7. failure: one Print "sign-in didn't work: {}"; the stored token stays.
// The clock, the sleep and the opener are the worker's seams.
void browser_sign_in(AccountWorker& worker, std::string_view base);

}  // namespace varlo
