-- tag description
ALTER TABLE `tag` ADD `description` text;
