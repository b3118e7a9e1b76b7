// Before, "Справочник" in the order header did nothing: no client could be picked for an order.
#include "components/bookmarklist.h"
#include "offers/clientpick.h"
#include "offersfixture.h"

#include <gtest/gtest.h>

namespace {

using ClientPickTest = offerstest::OffersTest;

TEST_F(ClientPickTest, ThePickedClientGivesItsTelephoneAndAddress) {
    const auto picked = offers::pickedClient(*dm, 1);
    ASSERT_TRUE(picked);
    EXPECT_EQ(std::get<0>(*picked), 1);
    EXPECT_EQ(std::get<1>(*picked), QStringLiteral("+380 44 000 00 00"));
    EXPECT_EQ(std::get<2>(*picked), dm->GetClientAddr());
    EXPECT_TRUE(std::get<2>(*picked).contains(QStringLiteral("Садовая")));
    EXPECT_EQ(dm->Clients->value(QStringLiteral("ID")).toInt(), 1); // made current
}

TEST_F(ClientPickTest, NothingPickedOrAMissingClientGivesNothing) {
    for (long long id : {-1LL, 0LL, 999LL}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(offers::pickedClient(*dm, id));
    }
}

} // namespace
