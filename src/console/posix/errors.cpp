/*
 * Turns an errno number into the file_error that the rest of the program works with. A constant
 * table pairs the codes with their names and a file_problem, a search finds the row for the
 * number, and the result is either the row's problem alone or system_error with a short text made
 * from name and number. Nothing here changes at run time, so calls share no mutable state. The
 * number comes in as an argument and errno itself is not read, so a caller has to take it before
 * another call can overwrite it.
 */
#include "console/posix/errors.hpp"

#include <cerrno>
#include <new>
#include <string>
#include <string_view>

namespace zelbanik::console::posix {

namespace {

// One row of the table. The name is a view of a string literal, so a row takes no memory at run
// time and its text lasts as long as the program.
struct known_code {
    int number;
    std::string_view name;
    file_problem problem;  // system_error: told by its name and number
};

// The # takes the argument as it is spelt, while the plain use expands to the number: with ENOENT,
// 2 on Linux, the row is {2, "ENOENT", file_problem::not_found}. Called through another macro, the
// name would be expanded first and the text would become "2". A code that some system does not
// define needs an #ifdef around its row, or the table does not compile there.
#define ZELBANIK_CODE(name, problem) known_code{name, #name, file_problem::problem}

// Every code the system may give, by its name. Those that opening, reading,
// writing, emptying or closing a file can return, on a local or a network
// file system, have a reason of their own; the rest are told by name. Where
// two names share a number (EAGAIN and EWOULDBLOCK), the first is found.
constexpr known_code known_codes[] = {
    ZELBANIK_CODE(ENOENT, not_found),
    ZELBANIK_CODE(ENOTDIR, not_a_folder),
    ZELBANIK_CODE(EACCES, no_permission),
    ZELBANIK_CODE(EPERM, not_permitted),
    ZELBANIK_CODE(EROFS, read_only),
    ZELBANIK_CODE(EISDIR, is_directory),
    ZELBANIK_CODE(ENXIO, no_device),
    ZELBANIK_CODE(ENODEV, no_device),
    ZELBANIK_CODE(ENOSPC, disk_full),
    ZELBANIK_CODE(EDQUOT, quota_exceeded),
    ZELBANIK_CODE(ELOOP, too_many_links),
    ZELBANIK_CODE(ENAMETOOLONG, name_too_long),
    ZELBANIK_CODE(EIO, input_output),
    ZELBANIK_CODE(EFBIG, too_large),
    ZELBANIK_CODE(EOVERFLOW, value_overflow),
    ZELBANIK_CODE(EMFILE, too_many_open),
    ZELBANIK_CODE(ENFILE, system_too_many_open),
    ZELBANIK_CODE(ETXTBSY, program_running),
    ZELBANIK_CODE(EBUSY, busy),
    ZELBANIK_CODE(EINVAL, invalid_operation),
    ZELBANIK_CODE(ENOMEM, no_memory),
    ZELBANIK_CODE(EFAULT, bad_address),
    ZELBANIK_CODE(EAGAIN, would_block),
    ZELBANIK_CODE(EWOULDBLOCK, would_block),
    ZELBANIK_CODE(EINTR, interrupted),
    ZELBANIK_CODE(EBADF, bad_handle),
    ZELBANIK_CODE(EEXIST, already_exists),
    ZELBANIK_CODE(EOPNOTSUPP, not_supported),
    ZELBANIK_CODE(ENOTSUP, not_supported),
    ZELBANIK_CODE(ENOSYS, not_supported),
    ZELBANIK_CODE(EPIPE, broken_pipe),
    ZELBANIK_CODE(ESTALE, stale_handle),
    ZELBANIK_CODE(EBADMSG, damaged_file_system),
    ZELBANIK_CODE(ETIMEDOUT, timed_out),
    ZELBANIK_CODE(ECONNRESET, connection_lost),
    ZELBANIK_CODE(ECONNABORTED, connection_lost),
    ZELBANIK_CODE(ENOTCONN, connection_lost),
    ZELBANIK_CODE(ENOLINK, connection_lost),
    ZELBANIK_CODE(EDESTADDRREQ, connection_lost),
    ZELBANIK_CODE(ENETRESET, connection_lost),
    ZELBANIK_CODE(EPROTO, remote_input_output),
    ZELBANIK_CODE(ENETDOWN, unreachable),
    ZELBANIK_CODE(ENETUNREACH, unreachable),
    ZELBANIK_CODE(EHOSTUNREACH, unreachable),
    ZELBANIK_CODE(ECONNREFUSED, unreachable),
    ZELBANIK_CODE(EDEADLK, lock_failed),
    ZELBANIK_CODE(ENOLCK, lock_failed),
    ZELBANIK_CODE(ENOBUFS, no_resources),
    ZELBANIK_CODE(ECANCELED, cancelled),
    ZELBANIK_CODE(EILSEQ, name_not_valid),
    ZELBANIK_CODE(ESPIPE, invalid_operation),
#ifdef ENODATA
    ZELBANIK_CODE(ENODATA, no_data),
#endif
#ifdef ENOSR
    ZELBANIK_CODE(ENOSR, no_resources),
#endif
#ifdef EUCLEAN
    ZELBANIK_CODE(EUCLEAN, damaged_file_system),
#endif
#ifdef ENOKEY
    ZELBANIK_CODE(ENOKEY, key_not_available),
#endif
#ifdef EKEYEXPIRED
    ZELBANIK_CODE(EKEYEXPIRED, key_not_available),
#endif
#ifdef EKEYREVOKED
    ZELBANIK_CODE(EKEYREVOKED, key_not_available),
#endif
#ifdef EKEYREJECTED
    ZELBANIK_CODE(EKEYREJECTED, key_not_available),
#endif
#ifdef EREMOTEIO
    ZELBANIK_CODE(EREMOTEIO, remote_input_output),
#endif
#ifdef ECOMM
    ZELBANIK_CODE(ECOMM, connection_lost),
#endif
#ifdef ESHUTDOWN
    ZELBANIK_CODE(ESHUTDOWN, connection_lost),
#endif
#ifdef EHOSTDOWN
    ZELBANIK_CODE(EHOSTDOWN, unreachable),
#endif
#ifdef ENONET
    ZELBANIK_CODE(ENONET, unreachable),
#endif
#ifdef ENOMEDIUM
    ZELBANIK_CODE(ENOMEDIUM, no_medium),
#endif
#ifdef EMEDIUMTYPE
    ZELBANIK_CODE(EMEDIUMTYPE, wrong_medium),
#endif
#ifdef ERESTART
    ZELBANIK_CODE(ERESTART, interrupted),
#endif
    // Codes no file operation gives: told by name.
    ZELBANIK_CODE(E2BIG, system_error),
    ZELBANIK_CODE(EADDRINUSE, system_error),
    ZELBANIK_CODE(EADDRNOTAVAIL, system_error),
    ZELBANIK_CODE(EAFNOSUPPORT, system_error),
    ZELBANIK_CODE(EALREADY, system_error),
    ZELBANIK_CODE(ECHILD, system_error),
    ZELBANIK_CODE(EDOM, system_error),
    ZELBANIK_CODE(EIDRM, system_error),
    ZELBANIK_CODE(EINPROGRESS, system_error),
    ZELBANIK_CODE(EISCONN, system_error),
    ZELBANIK_CODE(EMLINK, system_error),
    ZELBANIK_CODE(EMSGSIZE, system_error),
    ZELBANIK_CODE(EMULTIHOP, system_error),
    ZELBANIK_CODE(ENOEXEC, system_error),
    ZELBANIK_CODE(ENOMSG, system_error),
    ZELBANIK_CODE(ENOPROTOOPT, system_error),
    ZELBANIK_CODE(ENOTEMPTY, system_error),
    ZELBANIK_CODE(ENOTRECOVERABLE, system_error),
    ZELBANIK_CODE(ENOTSOCK, system_error),
    ZELBANIK_CODE(ENOTTY, system_error),
    ZELBANIK_CODE(EOWNERDEAD, system_error),
    ZELBANIK_CODE(EPROTONOSUPPORT, system_error),
    ZELBANIK_CODE(EPROTOTYPE, system_error),
    ZELBANIK_CODE(ERANGE, system_error),
    ZELBANIK_CODE(ESRCH, system_error),
    ZELBANIK_CODE(EXDEV, system_error),
#ifdef ENOSTR
    ZELBANIK_CODE(ENOSTR, system_error),
#endif
#ifdef ETIME
    ZELBANIK_CODE(ETIME, system_error),
#endif
#ifdef ENOTBLK
    ZELBANIK_CODE(ENOTBLK, system_error),
#endif
#ifdef EREMOTE
    ZELBANIK_CODE(EREMOTE, system_error),
#endif
#ifdef EUSERS
    ZELBANIK_CODE(EUSERS, system_error),
#endif
#ifdef ETOOMANYREFS
    ZELBANIK_CODE(ETOOMANYREFS, system_error),
#endif
#ifdef ESOCKTNOSUPPORT
    ZELBANIK_CODE(ESOCKTNOSUPPORT, system_error),
#endif
#ifdef EPFNOSUPPORT
    ZELBANIK_CODE(EPFNOSUPPORT, system_error),
#endif
#ifdef EBADFD
    ZELBANIK_CODE(EBADFD, system_error),
#endif
#ifdef ENOTUNIQ
    ZELBANIK_CODE(ENOTUNIQ, system_error),
#endif
#ifdef ENOPKG
    ZELBANIK_CODE(ENOPKG, system_error),
#endif
#ifdef ERFKILL
    ZELBANIK_CODE(ERFKILL, system_error),
#endif
#ifdef EHWPOISON
    ZELBANIK_CODE(EHWPOISON, system_error),
#endif
};

#undef ZELBANIK_CODE

// The row stays valid for the program's life. Null means that the table has no such number, so the
// caller must test for it.
const known_code* find_code(int number)
{
    // A search from the top allows two rows with one number, which the case labels of a switch
    // would not. The order of rows matters only between such rows.
    for (const known_code& code : known_codes)
        if (code.number == number) return &code;
    return nullptr;
}

}  // namespace

// To be called only after a failure: 0 has no row either, and would come back as system_error with
// the text "0", which tests as an error.
file_error error_from_errno(int error_number)
{
    const known_code* code = find_code(error_number);
    // A row marked system_error goes on to the text below, where its name is used. A reason of its
    // own returns here with an empty text, so that reporting ENOMEM needs no memory itself.
    if (code && code->problem != file_problem::system_error) return {code->problem, {}};
    // The code by its name where it has one, and always by its number: the
    // system's own text would be in another language. Without memory for
    // that, the reason stays general: this is called where nothing may throw.
    try {
        // Inside the try, since making either string may allocate.
        const std::string number = std::to_string(error_number);
        // EXDEV, 18 on Linux, gives "EXDEV (18)"; a number without a row, say 9999, gives just
        // "9999".
        return {file_problem::system_error, code ? std::string(code->name) + " (" + number + ")" : number};
    } catch (const std::bad_alloc&) {
        // The cause is lost but the failure is not: the problem is still other than none, so the
        // result tests as an error.
        return {file_problem::system_error, {}};
    }
}

}  // namespace zelbanik::console::posix
