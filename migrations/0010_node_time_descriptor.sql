-- node time descriptor: date_end and recurrence_rrule
ALTER TABLE `node` ADD `date_end` integer;
--> statement-breakpoint
ALTER TABLE `node` ADD `recurrence_rrule` text;
