-- rename event_date to date
ALTER TABLE `node` RENAME COLUMN `event_date` TO `date`;
