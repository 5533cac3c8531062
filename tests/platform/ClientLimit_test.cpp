#include "platform/ClientLimit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using QLPLATFORM::ClientLimit;

TEST(ClientLimit, PlacesPerUserAndInAllComeBackWhenTheyGo)
{
    const std::shared_ptr<ClientLimit> limit = ClientLimit::Make(3, 2);
    std::vector<ClientLimit::Place> held;
    for (uid_t uid : {1000u, 1000u}) {
        std::optional<ClientLimit::Place> place = limit->Take(uid);
        ASSERT_TRUE(place);
        held.push_back(std::move(*place));
    }
    EXPECT_FALSE(limit->Take(1000)) << "the user's two places are taken";
    std::optional<ClientLimit::Place> other = limit->Take(1001);
    ASSERT_TRUE(other);
    EXPECT_FALSE(limit->Take(1002)) << "every place is taken";
    EXPECT_EQ(limit->Taken(), 3u);

    held.pop_back();
    EXPECT_EQ(limit->Taken(), 2u);
    EXPECT_TRUE(limit->Take(1002)) << "a place that went serves anyone; this one goes again at once";
    std::optional<ClientLimit::Place> again = limit->Take(1000);
    ASSERT_TRUE(again);

    // A moved place is given back once, by its last holder.
    ClientLimit::Place moved = std::move(*again);
    EXPECT_FALSE(again->IsHeld());
    again.reset();
    EXPECT_EQ(limit->Taken(), 3u);
    moved.Release();
    moved.Release();
    EXPECT_EQ(limit->Taken(), 2u);
}

TEST(ClientLimit, PlaceKeepsItsLimitAlive)
{
    std::optional<ClientLimit::Place> place = ClientLimit::Make(1, 1)->Take(0);
    ASSERT_TRUE(place);
    EXPECT_TRUE(place->IsHeld());
    place.reset(); // gives its place back to a limit nobody else holds
}

} // namespace
