-- node url and location
ALTER TABLE `node` ADD `url` text;
--> statement-breakpoint
ALTER TABLE `node` ADD `location_label` text;
--> statement-breakpoint
ALTER TABLE `node` ADD `location_lat` real;
--> statement-breakpoint
ALTER TABLE `node` ADD `location_lng` real;
