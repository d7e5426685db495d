.pragma library

// "yyyy-MM-dd" and "HH:mm" in the alerts file's form of a delete date,
// "yyyy - M - d H:m", or "" when they name no real date and time. Built from
// the numbers: formatDateTime would write the digits of the user's locale
// into the file.
function deleteDateText(dateText, timeText) {
    var d = /^\s*(\d{4})-(\d{1,2})-(\d{1,2})\s*$/.exec(dateText)
    var t = /^\s*(\d{1,2}):(\d{2})\s*$/.exec(timeText)
    if (!d || !t)
        return ""
    var year = Number(d[1]), month = Number(d[2]), day = Number(d[3])
    var hour = Number(t[1]), minute = Number(t[2])
    var date = new Date(year, month - 1, day, hour, minute)
    if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day
            || date.getHours() !== hour || date.getMinutes() !== minute)
        return ""
    return year + " - " + month + " - " + day + " " + hour + ":" + minute
}

// Tomorrow as the date field shows it, "yyyy-MM-dd" in ASCII digits in any
// locale, as deleteDateText reads it.
function tomorrowFieldText() {
    var tomorrow = new Date()
    tomorrow.setDate(tomorrow.getDate() + 1)
    var two = function(n) { return (n < 10 ? "0" : "") + n }
    return tomorrow.getFullYear() + "-" + two(tomorrow.getMonth() + 1) + "-" + two(tomorrow.getDate())
}
