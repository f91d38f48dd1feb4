#include "platform/IniFile.h"

#include "platform/Codepage.h"
#include "platform/EventLoop.h"
#include "platform/WholeFile.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace plat {

EIniFileException::EIniFileException(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

// Names lose the blanks the reader trims, ASCII blanks only.
QString blankTrimmed(const QString& text) {
    auto blank = [](QChar c) { return c.unicode() == ' ' || (c.unicode() >= '\t' && c.unicode() <= '\r'); };
    qsizetype from = 0, to = text.size();
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

bool hasLineBreak(const QString& name) {
    return name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n'));
}

// A key line is found again by the name before its first '=', and a line
// that starts with ';' or '[' is a comment or a section header.
bool keyReadsBack(const QString& key) {
    return !hasLineBreak(key) && !key.contains(QLatin1Char('=')) && !key.startsWith(QLatin1Char(';')) &&
           !key.startsWith(QLatin1Char('['));
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct Line {
    enum Kind { Other, Header, Key };
    QByteArray raw; // without its '\n'; a '\r' of a CRLF file stays
    Kind kind = Other;
    QString name; // trimmed section or key name
    qsizetype eq = -1; // position of the '=' of a key line
};

// The file as lines; untouched lines are written back byte for byte.
struct Document {
    QList<Line> lines;
    bool finalNewline = true;
    bool crlf = false;
    QByteArray bom;

    static Document parse(QByteArray bytes) {
        Document doc;
        // A byte-order mark is no part of the first line (it would hide the
        // first section); it is kept for the writes.
        if (bytes.startsWith(kByteOrderMark)) {
            doc.bom = kByteOrderMark;
            bytes.remove(0, doc.bom.size());
        }
        if (bytes.isEmpty())
            return doc;
        QList<QByteArray> parts = bytes.split('\n');
        doc.finalNewline = bytes.endsWith('\n');
        if (doc.finalNewline)
            parts.removeLast();
        doc.crlf = !parts.isEmpty() && parts.first().endsWith('\r');
        doc.lines.reserve(parts.size());
        for (QByteArray& raw : parts)
            doc.lines.append(classify(std::move(raw)));
        return doc;
    }

    static Line classify(QByteArray raw) {
        Line line;
        line.raw = std::move(raw);
        const QByteArray text = line.raw.trimmed();
        if (text.startsWith('[')) {
            const qsizetype close = text.lastIndexOf(']');
            if (close > 0) {
                line.kind = Line::Header;
                line.name = fromCp936(text.mid(1, close - 1).trimmed());
            }
        } else if (!text.startsWith(';')) {
            // '=' is never the second byte of a double-byte character.
            line.eq = line.raw.indexOf('=');
            if (line.eq >= 0) {
                line.kind = Line::Key;
                line.name = fromCp936(line.raw.left(line.eq).trimmed());
            }
        }
        return line;
    }

    QByteArray serialize() const {
        QByteArray out = bom;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            out += lines[i].raw;
            if (i + 1 < lines.size() || finalNewline)
                out += '\n';
        }
        return out;
    }

    qsizetype findSection(const QString& section) const {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Line::Header && sameName(lines[i].name, section))
                return i;
        return -1;
    }

    // The line after the section's last line.
    qsizetype sectionEnd(qsizetype header) const {
        qsizetype i = header + 1;
        while (i < lines.size() && lines[i].kind != Line::Header)
            ++i;
        return i;
    }

    qsizetype findKey(qsizetype header, const QString& key) const {
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i)
            if (lines[i].kind == Line::Key && sameName(lines[i].name, key))
                return i;
        return -1;
    }

    std::optional<QString> value(const QString& section, const QString& key) const {
        const qsizetype header = findSection(section);
        const qsizetype k = header < 0 ? -1 : findKey(header, key);
        if (k < 0)
            return std::nullopt;
        return valueOf(lines[k]);
    }

    static QString valueOf(const Line& line) {
        // Only ASCII blanks are trimmed, as the system's profile functions
        // do: an ideographic space at either end belongs to the value.
        QString v = fromCp936(line.raw.mid(line.eq + 1).trimmed());
        if (v.size() > IniFile::MaxValueLength)
            v.truncate(IniFile::MaxValueLength);
        return v;
    }

    // Keys of a section, first spelling of each, in file order.
    QList<qsizetype> keyLines(const QString& section) const {
        QList<qsizetype> result;
        const qsizetype header = findSection(section);
        if (header < 0)
            return result;
        QStringList seen;
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i) {
            if (lines[i].kind != Line::Key || seen.contains(lines[i].name, Qt::CaseInsensitive))
                continue;
            seen.append(lines[i].name);
            result.append(i);
        }
        return result;
    }

    QByteArray newRaw(const QByteArray& bytes) const { return crlf ? bytes + '\r' : bytes; }

    void insert(qsizetype at, const QByteArray& bytes) {
        if (at == lines.size())
            finalNewline = true;
        lines.insert(at, classify(newRaw(bytes)));
    }

    void set(const QString& section, const QString& key, const QByteArray& value) {
        const qsizetype header = findSection(section);
        if (header < 0) {
            insert(lines.size(), '[' + toCp936(section) + ']');
            insert(lines.size(), toCp936(key) + '=' + value);
            return;
        }
        const qsizetype k = findKey(header, key);
        if (k >= 0) {
            Line& line = lines[k];
            line.raw = line.raw.left(line.eq + 1) + value + (line.raw.endsWith('\r') ? "\r" : "");
            return;
        }
        qsizetype at = header + 1;
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i)
            if (lines[i].kind == Line::Key)
                at = i + 1;
        insert(at, toCp936(key) + '=' + value);
    }

    void eraseSection(const QString& section) {
        for (qsizetype header = findSection(section); header >= 0; header = findSection(section))
            lines.remove(header, sectionEnd(header) - header);
    }

    void deleteKey(const QString& section, const QString& key) {
        const qsizetype header = findSection(section);
        if (header < 0)
            return;
        for (qsizetype k = findKey(header, key); k >= 0; k = findKey(header, key))
            lines.remove(k);
    }
};

// A line break inside a value would start new lines (even new sections) in
// the file, so it is stored as a blank.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

struct Contents {
    bool exists = false;
    bool readable = true; // false: there, but its lines cannot be had
    QByteArray bytes;
};

Contents readFile(const QString& fileName) {
    Contents c;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        c.readable = !file.exists();
        return c;
    }
    c.exists = true;
    c.bytes = file.readAll();
    c.readable = file.error() == QFileDevice::NoError;
    return c;
}

bool canWrite(const QString& fileName) {
    const QFileInfo target(wholeFileTarget(fileName));
    if (target.exists() && (!target.isFile() || !target.isWritable()))
        return false;
    const QFileInfo folder(target.absolutePath());
    return folder.isDir() && folder.isWritable();
}

// What tells one version of a file from the next: a write replaces the file
// (a new inode), and another writer changes its size or time.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec changed{};
    bool operator==(const Stamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<Stamp> stampOf(const QString& fileName) {
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// The parsed file, kept while its stamp is unchanged: hundreds of reads in
// a row do not parse a large file each time.
struct Parsed {
    Contents contents;
    std::shared_ptr<const Document> doc;
};

class ParsedCache {
public:
    Parsed get(const QString& fileName) {
        const std::optional<Stamp> before = stampOf(fileName);
        if (before) {
            std::lock_guard lk(m_lock);
            const auto it = m_entries.find(fileName);
            if (it != m_entries.end() && it->second.stamp == *before)
                return it->second.parsed;
        }
        Parsed p;
        p.contents = readFile(fileName);
        p.doc = std::make_shared<const Document>(Document::parse(p.contents.bytes));
        // Kept only when nothing changed the file while it was read.
        if (before && p.contents.readable && stampOf(fileName) == before) {
            std::lock_guard lk(m_lock);
            m_entries[fileName] = {*before, p};
        }
        return p;
    }

private:
    struct Entry {
        Stamp stamp;
        Parsed parsed;
    };
    std::mutex m_lock;
    std::map<QString, Entry> m_entries;
};

ParsedCache& parsedCache() {
    static ParsedCache cache;
    return cache;
}

// The batch of this thread on one file: its writes go to one parsed copy,
// which reads see, and reach the file once, when the outermost scope ends.
struct Batch {
    QByteArray loadedBytes;
    Document doc;
    std::vector<std::function<void(Document&)>> changes;
    int depth = 0;
};

// A batch belongs to the file and to the depth of event serving it was
// opened at: the handlers a wait serves run deeper, so they neither see it
// nor join it, and a batch dropped after a failed wait never takes their
// changes with it.
using BatchKey = std::pair<QString, int>;

BatchKey batchKey(const QString& fileName, int level) {
    return {QFileInfo(fileName).absoluteFilePath(), level};
}

thread_local std::map<BatchKey, Batch>* t_batches = nullptr;

Batch* batchOf(const QString& fileName) {
    if (!t_batches || t_batches->empty())
        return nullptr;
    const auto it = t_batches->find(batchKey(fileName, servingDepth()));
    return it == t_batches->end() ? nullptr : &it->second;
}

// Writes the batch's changes under the file's lock. When another writer
// changed the file since the batch read it, the changes are made again on
// the file as it is now, so neither loses anything.
bool commitBatch(const QString& fileName, const Batch& batch) {
    if (batch.changes.empty())
        return true;
    if (!canWrite(fileName))
        return false;
    const FileLock lock(fileName);
    if (!lock.locked())
        return false;
    const Contents old = readFile(fileName);
    if (!old.readable)
        return false;
    QByteArray bytes;
    if (old.bytes == batch.loadedBytes) {
        bytes = batch.doc.serialize();
    } else {
        Document doc = Document::parse(old.bytes);
        for (const auto& change : batch.changes)
            change(doc);
        bytes = doc.serialize();
    }
    if (bytes == old.bytes)
        return true;
    return writeWholeFile(fileName, bytes);
}

// Runs one change under the file's lock, which other programs writing the
// file take too; false when the file cannot be written. An unchanged file
// is not rewritten. Inside a batch the change goes to the batch's copy.
template <typename Change>
bool modify(const QString& fileName, Change change) {
    if (!canWrite(fileName))
        return false;
    if (Batch* batch = batchOf(fileName)) {
        change(batch->doc);
        batch->changes.emplace_back(change);
        return true;
    }
    const FileLock lock(fileName);
    if (!lock.locked())
        return false;
    const Parsed old = parsedCache().get(fileName);
    // Writing what could not be read would wipe every other line.
    if (!old.contents.readable)
        return false;
    Document doc = *old.doc;
    change(doc);
    const QByteArray bytes = doc.serialize();
    // A file the lock had to create goes again when nothing is written.
    if (bytes == old.contents.bytes)
        return true;
    return writeWholeFile(fileName, bytes);
}

// No lock: a file is only ever replaced whole, so a reader sees the old
// file or the new one. Inside a batch: the batch's copy.
template <typename Query>
auto query(const QString& fileName, Query q) {
    if (const Batch* batch = batchOf(fileName))
        return q(batch->doc);
    return q(*parsedCache().get(fileName).doc);
}

[[noreturn]] void refused(const QString& fileName) {
    throw EIniFileException(QStringLiteral("Unable to write to %1").arg(fileName));
}

} // namespace

IniFile::IniFile(const QString& fileName) : m_fileName(fileName) {}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    return query(m_fileName,
                 [&](const Document& doc) { return doc.value(blankTrimmed(section), blankTrimmed(key)).value_or(def); });
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const QString s = blankTrimmed(section);
    const QString k = blankTrimmed(key);
    if (hasLineBreak(s) || !keyReadsBack(k))
        return false;
    const QByteArray v = toCp936(oneLine(value));
    if (!modify(m_fileName, [=](Document& doc) { doc.set(s, k, v); }))
        refused(m_fileName);
    return true;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
    const QString text = readString(section, key);
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else if (text.startsWith(QLatin1Char('$')))
        value = text.mid(1).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : def;
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value) {
    return writeString(section, key, QString::number(value));
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value) {
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList IniFile::sectionNames() const {
    return query(m_fileName, [](const Document& doc) {
        QStringList names;
        for (const Line& line : doc.lines)
            if (line.kind == Line::Header && !names.contains(line.name, Qt::CaseInsensitive))
                names.append(line.name);
        return names;
    });
}

QStringList IniFile::keyNames(const QString& section) const {
    return query(m_fileName, [&](const Document& doc) {
        QStringList names;
        for (const qsizetype i : doc.keyLines(blankTrimmed(section)))
            names.append(doc.lines[i].name);
        return names;
    });
}

QStringList IniFile::sectionValues(const QString& section) const {
    return query(m_fileName, [&](const Document& doc) {
        QStringList values;
        for (const qsizetype i : doc.keyLines(blankTrimmed(section)))
            values.append(doc.lines[i].name + QLatin1Char('=') + Document::valueOf(doc.lines[i]));
        return values;
    });
}

bool IniFile::sectionExists(const QString& section) const {
    return query(m_fileName, [&](const Document& doc) { return doc.findSection(blankTrimmed(section)) >= 0; });
}

bool IniFile::valueExists(const QString& section, const QString& key) const {
    return query(m_fileName,
                 [&](const Document& doc) { return doc.value(blankTrimmed(section), blankTrimmed(key)).has_value(); });
}

void IniFile::eraseSection(const QString& section) {
    const QString s = blankTrimmed(section);
    if (!modify(m_fileName, [=](Document& doc) { doc.eraseSection(s); }))
        refused(m_fileName);
}

bool IniFile::replaceSection(const QString& section, const QList<QPair<QString, QString>>& values) {
    const QString s = blankTrimmed(section);
    if (hasLineBreak(s))
        return false;
    QList<QPair<QString, QByteArray>> lines;
    lines.reserve(values.size());
    for (const auto& kv : values) {
        const QString k = blankTrimmed(kv.first);
        if (!keyReadsBack(k))
            return false;
        lines.append({k, toCp936(oneLine(kv.second))});
    }
    if (!modify(m_fileName, [=](Document& doc) {
            doc.eraseSection(s);
            for (const auto& kv : lines)
                doc.set(s, kv.first, kv.second);
        }))
        refused(m_fileName);
    return true;
}

IniBatch::IniBatch(const QString& fileName)
    : m_fileName(fileName), m_exceptions(std::uncaught_exceptions()), m_level(servingDepth()) {
    if (!t_batches)
        t_batches = new std::map<BatchKey, Batch>;
    const BatchKey key = batchKey(fileName, m_level);
    auto it = t_batches->find(key);
    if (it == t_batches->end()) {
        it = t_batches->emplace(key, Batch()).first;
        const Parsed now = parsedCache().get(fileName);
        it->second.loadedBytes = now.contents.bytes;
        it->second.doc = *now.doc;
    }
    ++it->second.depth;
}

IniBatch::~IniBatch() {
    try {
        finish(std::uncaught_exceptions() == m_exceptions);
    } catch (const EIniFileException& e) {
        qWarning("%s", qPrintable(e.message()));
    }
}

void IniBatch::commit() {
    finish(true);
}

void IniBatch::discard() {
    finish(false);
}

void IniBatch::finish(bool write) {
    if (m_done)
        return;
    m_done = true;
    const auto it = t_batches->find(batchKey(m_fileName, m_level));
    if (--it->second.depth > 0)
        return;
    const Batch batch = std::move(it->second);
    t_batches->erase(it);
    if (write && !commitBatch(m_fileName, batch))
        refused(m_fileName);
}

bool IniFile::deleteKey(const QString& section, const QString& key) {
    const QString s = blankTrimmed(section);
    const QString k = blankTrimmed(key);
    return modify(m_fileName, [=](Document& doc) { doc.deleteKey(s, k); });
}

} // namespace plat
