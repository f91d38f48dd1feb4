/*
 * Checks how loosely typed call arguments become an integer, a text or a truth value, and that
 * unsuitable ones raise an EOleError instead of being guessed at.
 */
#include "platform/Automation.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace plat::ole;

namespace {

TEST(Automation, ArgumentsAreReadAsTheirParameterWants) {
    struct IntCase {
        QVariant in;
        int out;
    };
    // Padding, a sign and a whole-valued double are accepted, and an unset variant counts as 0.
    const IntCase ints[] = {{12, 12}, {"12", 12}, {" -7 ", -7}, {"+3", 3}, {qlonglong(5), 5}, {4.0, 4}, {QVariant(), 0}};
    for (const IntCase& c : ints)
        EXPECT_EQ(argInteger(c.in, "n"), c.out) << c.in.toString().toStdString();
    // An empty string is refused although an unset variant is not; 2.5 would lose its fraction,
    // and 1 << 40 does not fit an int.
    for (const QVariant& bad : {QVariant("12a"), QVariant("1.5"), QVariant(""), QVariant("-"), QVariant(2.5),
                                QVariant(qlonglong(1) << 40), QVariant(QStringList{"1"})}) {
        try {
            argInteger(bad, "Index");
            // Reached only when the call above did not throw.
            ADD_FAILURE() << bad.toString().toStdString();
        } catch (const EOleError& e) {
            EXPECT_EQ(e.status(), Status::TypeMismatch);
            EXPECT_TRUE(e.message().contains("Index")) << e.what();
        }
    }

    EXPECT_EQ(argText("abc", "s"), "abc");
    EXPECT_EQ(argText(42, "s"), "42");
    EXPECT_EQ(argText(QVariant(), "s"), "");
    EXPECT_THROW(argText(QStringList{"a"}, "s"), EOleError);

    EXPECT_TRUE(argBool(true, "o"));
    // Automation writes true as -1, so a nonzero number has to count as true.
    EXPECT_TRUE(argBool(-1, "o"));
    EXPECT_FALSE(argBool(0, "o"));
    EXPECT_TRUE(argBool("True", "o"));
    EXPECT_FALSE(argBool("false", "o"));
    EXPECT_TRUE(argBool("1", "o"));
    EXPECT_THROW(argBool("yes", "o"), EOleError);
}

} // namespace
