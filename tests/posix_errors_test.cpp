// The system's error codes in the user's terms: a Slovenian reason for every
// code a file operation gives, and never the system's own text.

#include "console/posix/errors.hpp"
#include "shell/messages.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

using zelbanik::console::file_problem;
using zelbanik::console::posix::error_from_errno;
using zelbanik::shell::reason_text;

// What open, read, write, close, ftruncate and fstat are documented to
// return, and what network, encrypted, FUSE and damaged file systems add.
const int file_operation_codes[] = {
    EACCES,      EAGAIN,    EBADF,        EBADMSG,     EBUSY,        ECANCELED, ECONNABORTED, ECONNREFUSED,
    ECONNRESET,  EDEADLK,   EDESTADDRREQ, EDQUOT,      EEXIST,       EFAULT,    EFBIG,        EHOSTUNREACH,
    EILSEQ,      EINTR,     EINVAL,       EIO,         EISDIR,       ELOOP,     EMFILE,       ENAMETOOLONG,
    ENETDOWN,    ENETRESET, ENETUNREACH,  ENFILE,      ENOBUFS,      ENODEV,    ENOENT,       ENOLCK,
    ENOLINK,     ENOMEM,    ENOSPC,       ENOSYS,      ENOTCONN,     ENOTDIR,   ENOTSUP,      ENXIO,
    EOPNOTSUPP,  EOVERFLOW, EPERM,        EPIPE,       EPROTO,       EROFS,     ESPIPE,       ESTALE,
    ETIMEDOUT,   ETXTBSY,   EWOULDBLOCK,
#ifdef __linux__
    EUCLEAN,     ENOKEY,    EKEYEXPIRED,  EKEYREVOKED, EKEYREJECTED, EREMOTEIO, EHOSTDOWN,    ENOMEDIUM,
    EMEDIUMTYPE, ECOMM,     ESHUTDOWN,    ENODATA,     ENOSR,        ENONET,
#endif
};

std::string reason_for(int code) { return reason_text(error_from_errno(code)); }

TEST(PosixErrors, EveryCodeOfAFileOperationHasAReasonOfItsOwn)
{
    for (const int code : file_operation_codes) {
        SCOPED_TRACE(std::to_string(code) + " " + std::strerror(code));
        const auto error = error_from_errno(code);
        EXPECT_NE(error.problem, file_problem::system_error);
        EXPECT_NE(error.problem, file_problem::none);
        EXPECT_TRUE(error.system_text.empty());
        const std::string reason = reason_for(code);
        EXPECT_NE(reason, "neznana napaka");
        EXPECT_NE(reason.find_first_not_of(' '), std::string::npos);
    }
}

TEST(PosixErrors, AnyOtherCodeIsNamedInASlovenianReason)
{
    const struct {
        int code;
        std::string reason;
    } rows[] = {
        {ECHILD, "sistemska napaka ECHILD (" + std::to_string(ECHILD) + ")"},
        {ENOTEMPTY, "sistemska napaka ENOTEMPTY (" + std::to_string(ENOTEMPTY) + ")"},
        {EXDEV, "sistemska napaka EXDEV (" + std::to_string(EXDEV) + ")"},
        {4000, "sistemska napaka 4000"},
        {-1, "sistemska napaka -1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(reason_for(row.code), row.reason);
    }
}

// Whatever the code, the system's own text (English here, any language
// elsewhere) never comes out.
TEST(PosixErrors, NoCodeIsToldInTheSystemsWords)
{
    for (int code = 1; code < 256; ++code) {
        SCOPED_TRACE(code);
        const std::string reason = reason_for(code);
        const std::string system_text = std::strerror(code);
        EXPECT_EQ(reason.find(system_text), std::string::npos) << reason;
        if (error_from_errno(code).problem == file_problem::system_error) {
            EXPECT_EQ(reason.rfind("sistemska napaka ", 0), 0U) << reason;
        }
    }
}

}  // namespace
