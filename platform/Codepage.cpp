#include "platform/Codepage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace plat {
namespace {

// One converter per direction and thread: iconv descriptors carry state and
// must not be shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts input; on a sequence it cannot convert it writes `replacement`
    // and skips skipLength(bytes at the fault) input bytes.
    template <typename Skip>
    QByteArray run(const QByteArray& input, const QByteArray& replacement, Skip skipLength) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr); // reset shift state
        QByteArray out;
        out.reserve(input.size() * 2 + 16);
        char* in = const_cast<char*>(input.constData());
        size_t inLeft = static_cast<size_t>(input.size());
        char buffer[4096];
        while (inLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t rc = iconv(m_cd, &in, &inLeft, &dst, &dstLeft);
            out.append(buffer, dst - buffer);
            if (rc != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ (invalid or unconvertible) or EINVAL (cut off at the end).
            const size_t skip = std::min(inLeft, std::max<size_t>(1, skipLength(in, inLeft)));
            out.append(replacement);
            in += skip;
            inLeft -= skip;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t m_cd;
};

bool isAscii(const QByteArray& bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Length of the UTF-8 sequence starting at p (1 for a stray byte).
size_t utf8Length(const char* p, size_t left) {
    const auto lead = static_cast<unsigned char>(*p);
    const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(n, left);
}

} // namespace

QByteArray toCp936(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    if (isAscii(utf8))
        return utf8;
    thread_local Converter conv("CP936", "UTF-8");
    return conv.run(utf8, QByteArrayLiteral("?"), utf8Length);
}

namespace {

QString decodeWith(Converter& conv, const QByteArray& bytes) {
    return QString::fromUtf8(conv.run(bytes, QByteArrayLiteral("\xEF\xBF\xBD"), [](const char*, size_t) { return size_t{1}; }));
}

} // namespace

QString fromCp936(const QByteArray& bytes) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    thread_local Converter conv("UTF-8", "CP936");
    return decodeWith(conv, bytes);
}

QString fromCharset(const QByteArray& bytes, const char* charset) {
    // One converter per character set and thread, made on first use.
    thread_local std::map<std::string, std::unique_ptr<Converter>> converters;
    auto& conv = converters[charset];
    if (!conv) {
        try {
            conv = std::make_unique<Converter>("UTF-8", charset);
        } catch (const std::runtime_error&) {
            converters.erase(charset);
            return QString(bytes.size(), QChar::ReplacementCharacter);
        }
    }
    return decodeWith(*conv, bytes);
}

QByteArray toCp936Cut(const QString& text, int maxBytes) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray one = toCp936(text.mid(i, n));
        if (out.size() + one.size() > maxBytes)
            break;
        out += one;
        i += n;
    }
    return out;
}

} // namespace plat
