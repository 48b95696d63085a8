#include "store/reviews/weekly_review_text.h"

std::string default_review_title(std::string_view start, std::string_view end) {
    std::string title = "周回顾 ";
    title.append(start).append(" — ").append(end);
    return title;
}

std::string weekly_review_body(const WeeklyReviewFields& fields) {
    std::string body = "期间：";
    body.append(fields.start).append(" — ").append(fields.end);
    body.append("\n\n推进成果\n").append(fields.achievements);
    body.append("\n\n阻塞\n").append(fields.blockers);
    body.append("\n\n停止 / 暂停\n").append(fields.stop_pause);
    body.append("\n\n下周重点\n").append(fields.next_focus);
    return body;
}
