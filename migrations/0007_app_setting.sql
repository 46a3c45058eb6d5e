-- app setting key-value store
CREATE TABLE IF NOT EXISTS `app_setting` (
	`key` TEXT PRIMARY KEY NOT NULL,
	`value` TEXT NOT NULL
);
