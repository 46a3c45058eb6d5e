export {
  CorvelCalendar,
  CALENDAR_FIRST_MONTH,
  CALENDAR_LAST_MONTH,
  type CalendarRange,
  type CorvelCalendarProps,
  type CorvelCalendarRangeProps,
  type CorvelCalendarSingleProps,
} from "./CorvelCalendar";
