// SPDX-License-Identifier: MIT
// The driver: reads the race as the game holds it and answers which keys are down for
// the next frame. It drives a smoothed racing line inside the walls (the line's own
// curvature plus a return toward it, the turn delivered in whole steering steps through an accumulator), holds the throttle
// open and brakes only where the line ahead bends more than the steering can follow at
// the present speed. Host code in doubles: only its key choices reach the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RaceScene;

namespace zvpilot {

struct PilotParams {
    double lineHalfWidth = 4.5;   // racing line at most this far from the centre line, m
    double lineGain = 0.8;        // how steeply the car heads back to the line, per second
    double settleTime = 0.6;      // seconds to take out a heading error
    double turnMargin = 1.05;     // share of the steering rate the speed plan may ask for
    double brakeDecel = 9.0;      // braking the plan counts on, m/s^2
    double horizon = 160.0;       // how far ahead the speed plan looks, m
};

struct Keys {
    bool up = false, down = false, left = false, right = false, select = false;
};

class Pilot {
public:
    explicit Pilot(const PilotParams& params) : params_(params) {}

    // Builds the racing line from the scene's path (after the applet's Init).
    void Prepare(const RaceScene& scene);
    // Keys to hold during the next frame, from the state the last frame left.
    Keys Decide(const RaceScene& scene);

    // The current wall contact test: true when the committed position touches a wall
    // plane of its segment (the collision leaves it exactly 1.0 in front).
    static bool TouchesWall(const RaceScene& scene);
    // One line of what the pilot sees: segment, distance from the centre and from the
    // line, speed, for tuning (--trace).
    std::string Describe(const RaceScene& scene) const;

private:
    struct V3 {
        double x = 0, y = 0, z = 0;
    };

    PilotParams params_;
    std::vector<double> offset_;  // line point i from the centre line, m (positive: left)
    std::vector<V3> line_;       // racing line points, one per distinct path frame
    std::vector<V3> ups_;        // path up at each point
    std::vector<double> dist_;   // arc length from point i to point i + 1
    std::vector<double> limit_;  // fastest speed the steering can follow at point i, m/s
    std::vector<double> curve_;  // signed curvature at point i, 1/m (positive: left)
    int nearest_ = 0;            // index of the line point nearest the car
    double turnDebt_ = 0;        // steering wanted but not yet delivered, radians
};

}  // namespace zvpilot
