#pragma once
// The texts of a structured weekly review: its default title and its body, which is always
// built from the review's fields (the schema's trigger on `records` checks the same layout).
#include <string>
#include <string_view>

struct WeeklyReviewFields {
    std::string_view start;
    std::string_view end;
    std::string_view achievements;
    std::string_view blockers;
    std::string_view stop_pause;
    std::string_view next_focus;
};

// "周回顾 {start} — {end}".
std::string default_review_title(std::string_view start, std::string_view end);

// The thirteen lines: the period, then the four headings each followed by its text, a blank
// line between the parts and no line feed at the end.
std::string weekly_review_body(const WeeklyReviewFields& fields);
