/*
 * Keeps a table of two-language texts and a list of closures that push those texts into widgets. A
 * binding runs once when it is added and again on each setLanguage() or apply(). Texts should
 * therefore be in the table before a widget is bound to them; otherwise the widget gets the empty
 * text until the next apply().
 */
#include "platform/Translator.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

namespace plat {
namespace {
QString fold(const QString& key) {
    return key.toLower();
}
} // namespace

// A value other than 1 counts as 2, because setChinese() needs m_chinese to be exactly 1 or 2.
Translator::Translator(int chineseLanguage) : m_chinese(chineseLanguage == 1 ? 1 : 2) {}

// A key that differs from a stored one only in case replaces that entry.
void Translator::add(const QString& key, const QString& text1, const QString& text2) {
    m_texts.insert(fold(key), Entry{key, text1, text2});
}

void Translator::add(std::initializer_list<TranslatedText> table) {
    for (const auto& t : table)
        add(t.key, t.text1, t.text2);
}

void Translator::add(const std::vector<TranslatedText>& table) {
    for (const auto& t : table)
        add(t.key, t.text1, t.text2);
}

bool Translator::has(const QString& key) const {
    return m_texts.contains(fold(key));
}

QString Translator::text(const QString& key) const {
    return text(key, m_language);
}

// A language number other than 2 reads text1, the same rule setLanguage() uses.
QString Translator::text(const QString& key, int language) const {
    const auto it = m_texts.constFind(fold(key));
    if (it == m_texts.constEnd())
        return {};
    const QString& wanted = language == 2 ? it->text2 : it->text1;
    const QString& other = language == 2 ? it->text1 : it->text2;
    return wanted.isEmpty() ? other : wanted;
}

// The captions are set again even when the language stays the same, so calling this also shows
// texts that were added or replaced since.
void Translator::setLanguage(int language) {
    m_language = language == 2 ? 2 : 1;
    apply();
}

// 3 - m_chinese is the other language: 3 - 2 = 1 and 3 - 1 = 2.
void Translator::setChinese(bool chinese) {
    setLanguage(chinese ? m_chinese : 3 - m_chinese);
}

void Translator::addBinding(QObject* guard, std::function<void(int)> apply) {
    Binding b;
    b.guard = guard;
    // A QPointer is null both for "no guard given" and for "guard destroyed", so this flag keeps
    // the two cases apart for applyOne().
    b.guarded = guard != nullptr;
    b.apply = std::move(apply);
    applyOne(b);
    m_bindings.push_back(std::move(b));
}

void Translator::applyOne(const Binding& b) const {
    if (b.guarded && !b.guard)
        return;
    b.apply(m_language);
}

// A bound setter must not bind to this translator while the loop runs: push_back() may reallocate
// the vector being walked.
void Translator::apply() const {
    for (const auto& b : m_bindings)
        applyOne(b);
}

// The closure holds a raw pointer, as the other widget bindings do. That works because the widget
// is also the guard, and applyOne() skips the call once it is gone.
void Translator::bind(QAbstractButton* button, const QString& key) {
    addBinding(button, [this, button, key](int lang) { button->setText(text(key, lang)); });
}

void Translator::bind(QLabel* label, const QString& key) {
    addBinding(label, [this, label, key](int lang) { label->setText(text(key, lang)); });
}

void Translator::bind(QGroupBox* box, const QString& key) {
    addBinding(box, [this, box, key](int lang) { box->setTitle(text(key, lang)); });
}

void Translator::bind(QAction* action, const QString& key) {
    addBinding(action, [this, action, key](int lang) { action->setText(text(key, lang)); });
}

void Translator::bind(QMenu* menu, const QString& key) {
    addBinding(menu, [this, menu, key](int lang) { menu->setTitle(text(key, lang)); });
}

void Translator::bindWindowTitle(QWidget* window, const QString& key) {
    addBinding(window, [this, window, key](int lang) { window->setWindowTitle(text(key, lang)); });
}

void Translator::bindHint(QWidget* widget, const QString& key) {
    addBinding(widget, [this, widget, key](int lang) { widget->setToolTip(text(key, lang)); });
}

void Translator::bindTab(QTabWidget* tabs, QWidget* page, const QString& key) {
    // By page, not by index: pages are hidden and shown at run time.
    QPointer<QWidget> pagePtr(page);
    // The tab widget is the guard and the page is watched separately. A page that is destroyed or
    // not in the tab widget is passed over, so after putting a page back call apply() to give its
    // tab the current text.
    addBinding(tabs, [this, tabs, pagePtr, key](int lang) {
        const int i = pagePtr ? tabs->indexOf(pagePtr) : -1;
        if (i >= 0)
            tabs->setTabText(i, text(key, lang));
    });
}

void Translator::bindColumn(QTreeWidget* view, int column, const QString& key) {
    addBinding(view, [this, view, column, key](int lang) {
        QTreeWidgetItem* header = view->headerItem();
        // Binding column 3 of a view with one column makes it four columns wide.
        if (header->columnCount() <= column)
            view->setColumnCount(column + 1);
        header->setText(column, text(key, lang));
    });
}

void Translator::bindItems(QComboBox* combo, const QStringList& items1, const QStringList& items2) {
    addBinding(combo, [combo, items1, items2](int lang) {
        // An empty second list means that the first serves both languages.
        const QStringList& items = lang == 2 && !items2.isEmpty() ? items2 : items1;
        const int index = combo->currentIndex();
        const QSignalBlocker block(combo);
        for (int i = 0; i < items.size(); ++i) {
            if (i < combo->count())
                combo->setItemText(i, items[i]);
            else
                combo->addItem(items[i]);
        }
        while (combo->count() > items.size())
            combo->removeItem(combo->count() - 1);
        // Restores the index that was current before the refill. Filling an empty box can make its
        // first item current, and this puts -1 back; an index of 4 in a list now 3 long also
        // becomes -1.
        combo->setCurrentIndex(index < combo->count() ? index : -1);
    });
}

// Without a guard the binding lasts as long as the translator, so whatever the setter captures
// must last as long too.
void Translator::bind(std::function<void(const QString&)> setter, const QString& key, QObject* guard) {
    addBinding(guard, [this, setter = std::move(setter), key](int lang) { setter(text(key, lang)); });
}

bool setStandardTextsChinese(bool chinese) {
    // One translator for the whole run; it lives as long as the application.
    static QPointer<QTranslator> installed;
    if (!chinese) {
        // The translator is only taken out of use, not deleted, so switching back to Chinese needs
        // no second load.
        if (installed)
            QCoreApplication::removeTranslator(installed);
        return true;
    }
    if (!installed) {
        auto* t = new QTranslator(QCoreApplication::instance());
        if (!t->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            // installed is still null here, so the next call tries to load again.
            delete t;
            return false;
        }
        installed = t;
    }
    // Installing twice only moves it to the front.
    QCoreApplication::installTranslator(installed);
    return true;
}

} // namespace plat
