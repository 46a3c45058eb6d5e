-- draft queue
CREATE TABLE IF NOT EXISTS `draft_queue` (
	`id` TEXT PRIMARY KEY NOT NULL,
	`payload` TEXT NOT NULL,
	`queued_at` INTEGER NOT NULL,
	`updated_at` INTEGER NOT NULL
);
